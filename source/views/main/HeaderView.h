#pragma once

#include "model/EditedNode.h"
#include "processor/ProcessorMessages.h"
#include "views/main/HeaderLookAndFeel.h"
#include "views/main/MidiStuff.h"
#include "views/mapping/ExtendedComboBox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The strip across the top of the editing area: number and name of the node being edited (an
    application preset, a preset stored in a ring, or a ring's output-module configuration), the
    plug-in chooser and the plug-in window buttons of an application preset, the automatic opening
    and activation switches, relative/absolute movements, the MIDI drop-down of presets and, for what
    a ring holds, "Reset to default".

    Built for one node and never re-targeted: the main view builds a new header whenever the edited
    node changes. The number follows the preset's place in its bank when presets are added, removed
    or moved. Edits go through the undo manager; choosing a plug-in and opening its window are
    requests to the processor of the nearest ProcessorHolder ancestor (dropped without one).
    Message thread only. */
class HeaderView final : public juce::Component, private juce::ValueTree::Listener
{
public:
    using AddPlugin = AddPluginMessage;
    using ShowPluginWindow = ShowPluginWindowMessage;

    /** The plug-in chooser's "None" item. */
    static constexpr int noneItemId = 0x7fffffff;

    HeaderView (juce::ValueTree node, juce::UndoManager& undoManager, const juce::KnownPluginList& knownPlugins);
    ~HeaderView() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The controls, for the main view's tests and the tooltip strip's.
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    ExtendedComboBox& getPluginChooser() noexcept { return pluginChooser; }
    MidiStuff& getMidiStuff() noexcept { return midiStuff; }
    juce::TextButton& getRelAbsButton() noexcept { return relAbsButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::DrawableButton& getPluginWindowButton() noexcept { return pluginWindowButton; }
    juce::DrawableButton& getAutoOpenButton() noexcept { return autoOpenButton; }
    juce::DrawableButton& getAutoActivateButton() noexcept { return autoActivateButton; }

    /** The painted number text ("3. "), empty for other nodes than presets. */
    juce::String getNumberText() const { return numberLabel.getText(); }

    /** The node shown. */
    const juce::ValueTree& getNode() const noexcept { return node; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    void buildPluginMenu (const juce::KnownPluginList& knownPlugins);
    void pluginChosen();
    void post (juce::Message* request);
    void askThenReset();
    void resetToDefault();
    juce::String chooserText() const;
    juce::String getDisplayName() const;
    juce::String numberText() const;
    void showName();
    void placeChanged();

    /** Hears the presets of the edited preset's bank being added, removed or moved, which renumbers
        it (the header itself listens to its node only, which hears nothing of its siblings). */
    struct BankListener final : juce::ValueTree::Listener
    {
        BankListener (juce::ValueTree bankToWatch, std::function<void()> onReorder);
        ~BankListener() override;

        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { changed (parent); }
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { changed (parent); }
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { changed (parent); }
        void changed (const juce::ValueTree& parent);

        juce::ValueTree bank;
        std::function<void()> onChange;
    };

    juce::ValueTree node;
    juce::UndoManager& undoManager;
    Model::EditedNode edited;
    HeaderLookAndFeel lookAndFeel;
    juce::Label numberLabel;
    juce::Label nameLabel;
    ExtendedComboBox pluginChooser;
    MidiStuff midiStuff;
    juce::TextButton relAbsButton;
    juce::TextButton resetButton { "Reset to default" };
    juce::DrawableButton pluginWindowButton { "pluginWindow", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton autoOpenButton { "autoOpen", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton autoActivateButton { "autoActivate", juce::DrawableButton::ImageOnButtonBackground };

    // The identifier string of the type behind each plug-in menu item (by item id), so that a choice
    // names the plug-in the person saw even when the known-plug-in list changes meanwhile.
    std::map<int, juce::String> pluginIdentifiers;

    std::unique_ptr<BankListener> bankListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HeaderView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderView)
};
