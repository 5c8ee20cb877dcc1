#pragma once

#include "model/Mapping.h"
#include "views/mapping/ButtonRowLookAndFeel.h"
#include "views/mapping/PulsingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The extra MIDI message of a function (`aux_midi`): a button showing the message (a controller
    number, "PB", a note name, or the MIDI icon when there is none) that opens a menu of "None", pitch
    bend (movements and vibrato), the 128 controllers, the 128 notes (tap and click) and "Learn".

    Choosing writes the message on the preset's MIDI channel; "Learn" sets `midi_learn`, which the
    processor answers with the next MIDI message; the selector pulses meanwhile. Every new `aux_midi`
    (from the menu, learning, undo or a bank) is brought into its normal form: the channel of the preset,
    the data byte below 128 and a zero third byte. All writes go without undo. Message thread only. */
class AuxMidiSelection
    : public juce::Component
    , public juce::SettableTooltipClient
    , private juce::ValueTree::Listener
{
public:
    /** The text buttons' look: white text under the mouse, on a vertical inset. */
    class LookAndFeel : public ButtonRowLookAndFeel
    {
    public:
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    /** Menu item ids. A message's id is (status kind << 8) | data byte. */
    static constexpr int noneId = 0x7fffffff;
    static constexpr int learnId = 0x10000;
    static constexpr int pitchBendId = 0xe000;
    static constexpr int controllerBaseId = 0xb000;
    static constexpr int noteBaseId = 0x9000;

    explicit AuxMidiSelection (juce::ValueTree mapping);
    ~AuxMidiSelection() override;

    void resized() override;

    /** The menu item id of a packed message (status | data << 8 | third << 16). */
    static int itemIdFor (std::uint32_t packed);

    /** The button of the message stored in a function: a text button for a message, else the icon. */
    static std::unique_ptr<juce::Button> createButton (const juce::ValueTree& mapping);

    /** Applies a chosen menu item (0: the menu was dismissed). */
    void applyMenuResult (int itemId);

    /** True while `midi_learn` makes the selector pulse. */
    bool isPulsing() const noexcept { return pulsing != nullptr; }

    juce::ValueTree state;
    juce::PopupMenu menu;
    std::unique_ptr<juce::Button> button;

private:
    void initializeButton();
    void showMenu();
    void tickOnly (int itemId);
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    Model::Mapping model;
    LookAndFeel lookAndFeel;
    std::unique_ptr<PulsingComponent> pulsing;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AuxMidiSelection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxMidiSelection)
};
