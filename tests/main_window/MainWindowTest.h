#pragma once

#include "ViewFixture.h"

#include "model/Bank.h"
#include "views/main/ProcessorHolder.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

#include <gtest/gtest.h>

#include <memory>

namespace main_window_test
{
using tessel::test::ComponentSnapshot;
using tessel::test::pumpUntil;
using tessel::test::runPendingMessages;

/** What the main view is for the views inside it: the holder of the processor. The view under test
    fills it. */
class Holder final : public juce::Component, public ProcessorHolder
{
public:
    Holder (ProcessorFace& face, std::unique_ptr<juce::Component> content)
        : processor (face), view (std::move (content))
    {
        addAndMakeVisible (*view);
    }

    ProcessorFace& getProcessor() override { return processor; }
    void resized() override { view->setBounds (getLocalBounds()); }

    template <typename View>
    View& get() const
    {
        return static_cast<View&> (*view);
    }

private:
    ProcessorFace& processor;
    std::unique_ptr<juce::Component> view;
};

/** The view fixture with helpers for rings in the slots: a ring node with its own bank of presets
    and an output-module node, put into a slot without undo, and an empty undo history. */
class MainWindowTest : public tessel::test::ViewTest
{
protected:
    /** Builds the view inside a Holder of the processor; the fixture owns the holder. */
    template <typename View, typename... Args>
    View& makeHeld (Args&&... args)
    {
        auto& holder = makeView<Holder> (*processor, std::make_unique<View> (std::forward<Args> (args)...));
        return holder.template get<View>();
    }

    Holder& holder() const { return static_cast<Holder&> (*viewUnderTest); }

    juce::ValueTree devices() const { return root().getChildWithName (ID::DEVICES); }

    static juce::ValueTree makePreset (const juce::String& name)
    {
        juce::ValueTree preset (ID::PRESET);
        preset.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
        preset.setProperty (ID::custom_preset_name, name, nullptr);
        preset.setProperty (ID::accumulative_movements, true, nullptr);
        preset.setProperty (ID::active_by_default, true, nullptr);
        return preset;
    }

    /** A ring with `presets` stored presets (the first selected) and an output-module node with one
        function, in the slot; selected when asked. */
    juce::ValueTree addRing (int slot, int presets, bool selected = true, const juce::String& name = "Zerra A")
    {
        juce::ValueTree ring (ID::ZERRA);
        ring.setProperty (ID::name, name, nullptr);
        ring.setProperty (ID::address, "00:11:22:33:44:5" + juce::String (slot), nullptr);
        ring.setProperty (ID::selected, selected, nullptr);

        juce::ValueTree ringBank (ID::PRESET_BANK);
        ringBank.setProperty (ID::name, Schema::ringBankName, nullptr);

        for (int i = 0; i < presets; ++i)
            ringBank.appendChild (makePreset ("Ring " + juce::String (i + 1)), nullptr);

        ringBank.setProperty (ID::selected_id, ringBank.getChild (0)[ID::id], nullptr);
        ring.appendChild (ringBank, nullptr);

        juce::ValueTree quintor (ID::QUINTOR);
        quintor.setProperty (ID::accumulative_movements, false, nullptr);
        quintor.setProperty (ID::active_by_default, false, nullptr);
        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::id, juce::Uuid().toString().removeCharacters ("-"), nullptr);
        mapping.setProperty (ID::type, 16, nullptr);
        mapping.setProperty (ID::quintor_output_id, 17, nullptr);
        quintor.appendChild (mapping, nullptr);
        ring.appendChild (quintor, nullptr);

        if (selected)
            for (auto other : devices())
                other.setProperty (ID::selected, false, nullptr);

        auto slots = devices();
        slots.removeChild (slot, nullptr);
        slots.addChild (ring, slot, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        return ring;
    }

    static juce::ValueTree ringBankOf (const juce::ValueTree& ring) { return ring.getChildWithName (ID::PRESET_BANK); }

    /** Ends the undo transaction, as the processor's timer does every 500 ms. */
    void endTransaction() { undo().beginNewTransaction(); }
};
} // namespace main_window_test
