#pragma once

#include "ViewFixture.h"

#include "MenuChoice.h"
#include "MessagePump.h"
#include "model/Ring.h"
#include "platform/InputClock.h"
#include "processor/ProcessorFace.h"
#include "processor/ProcessorMessages.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/Schema.h"

#include <gtest/gtest.h>

namespace main_views_test
{
using tessel::test::chooseMenuRow;
using tessel::test::ComponentSnapshot;
using tessel::test::pumpMessages;
using tessel::test::pumpUntil;
using tessel::test::runPendingMessages;

/** Presses and releases the right mouse button (a pop-up-menu click) over a point of a component in
    a snapshot's window, through the window's peer as the system's events arrive, once the window shows
    what was asked of it. */
inline void rightClick (juce::Component& target, juce::Point<int> local)
{
    auto* peer = target.getPeer();

    if (peer == nullptr)
    {
        ADD_FAILURE() << "rightClick needs the component in a window";
        return;
    }

    const auto global = target.localPointToGlobal (local);
    juce::Desktop::setMousePosition (global);
    pumpMessages (20);
    tessel::test::waitUntilShown (target); // pressed at what the window shows

    const auto position = peer->globalToLocal (global.toFloat());
    const auto now = tessel::test::pressTimeNow(); // the clock the system's events carry, after what is shown
    using Source = juce::MouseInputSource;
    peer->handleMouseEvent (Source::InputSourceType::mouse, position,
                            juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), Source::defaultPressure,
                            Source::defaultOrientation, now);
    peer->handleMouseEvent (Source::InputSourceType::mouse, position, juce::ModifierKeys(), Source::defaultPressure,
                            Source::defaultOrientation, now + 5);
    pumpMessages (30);
}

/** Drags with the left button from a point of one component to a point of another (both in the same
    snapshot's window, which shows what was asked of it before the press), in small steps, through
    the window's peer as the system's events arrive, and releases there. The X pointer stays where it
    is, so that its own motion events add no steps. */
inline void dragThroughWindow (juce::Component& from, juce::Point<int> start, juce::Component& to, juce::Point<int> end)
{
    auto* peer = from.getPeer();

    if (peer == nullptr || to.getPeer() != peer)
    {
        ADD_FAILURE() << "dragThroughWindow needs both components in one window";
        return;
    }

    using Source = juce::MouseInputSource;
    const auto a = peer->globalToLocal (from.localPointToGlobal (start).toFloat());
    const auto b = peer->globalToLocal (to.localPointToGlobal (end).toFloat());
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    tessel::test::waitUntilShown (from); // pressed at what the window shows
    auto time = tessel::test::pressTimeNow(); // the clock the system's events carry, after what is shown

    peer->handleMouseEvent (Source::InputSourceType::mouse, a, {}, Source::defaultPressure, Source::defaultOrientation, time);
    peer->handleMouseEvent (Source::InputSourceType::mouse, a, down, Source::defaultPressure, Source::defaultOrientation, time += 5);
    pumpMessages (20);

    constexpr int steps = 12;

    for (int i = 1; i <= steps; ++i)
    {
        const auto p = a + (b - a) * ((float) i / (float) steps);
        peer->handleMouseEvent (Source::InputSourceType::mouse, p, down, Source::defaultPressure,
                                Source::defaultOrientation, time += 20);
        pumpMessages (10);
    }

    peer->handleMouseEvent (Source::InputSourceType::mouse, b, {}, Source::defaultPressure, Source::defaultOrientation, time += 20);
    runPendingMessages();

    // The drag image fades out in a window of its own; let it go before the test ends.
    pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    runPendingMessages();
}

/** Counts the writes of one property anywhere below a node. */
struct PropertyWrites final : juce::ValueTree::Listener
{
    PropertyWrites (juce::ValueTree nodeToWatch, juce::Identifier propertyToCount)
        : node (std::move (nodeToWatch)), property (std::move (propertyToCount))
    {
        node.addListener (this);
    }

    ~PropertyWrites() override { node.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == property)
            ++count;
    }

    juce::ValueTree node;
    juce::Identifier property;
    int count = 0;
};

/** The processor's face as the views see it, keeping the requests they post instead of handing them on,
    so that a test can read what was asked of the processor. */
class RecordingFace final : public ProcessorFace
{
public:
    explicit RecordingFace (ProcessorFace& processorToShow) : processor (processorToShow) {}

    juce::ValueTree getStateRoot() const override { return processor.getStateRoot(); }
    juce::UndoManager& getUndoManager() override { return processor.getUndoManager(); }
    juce::ValueTree getCurrentPreset() const override { return processor.getCurrentPreset(); }
    juce::ValueTree getPresetBank() const override { return processor.getPresetBank(); }
    std::optional<juce::StringArray> getPluginParameters() const override { return processor.getPluginParameters(); }
    juce::ChangeBroadcaster& getRebuildBroadcaster() override { return processor.getRebuildBroadcaster(); }
    juce::KnownPluginList& getKnownPlugins() override { return processor.getKnownPlugins(); }
    BankLoadProgress getBankLoadProgress() const override { return processor.getBankLoadProgress(); }
    juce::ChangeBroadcaster& getBankLoadBroadcaster() override { return processor.getBankLoadBroadcaster(); }
    void post (juce::Message* request) override { posted.add (request); }
    AlertPresenter& getAlertPresenter() override { return processor.getAlertPresenter(); }
    void logAnalyticsEvent (const juce::Identifier& name,
                            std::initializer_list<std::pair<juce::String, juce::String>> parameters,
                            AnalyticsEventType type) const override
    {
        processor.logAnalyticsEvent (name, parameters, type);
    }

    /** The requests of one type posted so far, oldest first. */
    template <typename Request>
    std::vector<const Request*> postedOf() const
    {
        std::vector<const Request*> found;

        for (const auto& message : posted)
            if (auto* request = dynamic_cast<const Request*> (message))
                found.push_back (request);

        return found;
    }

    juce::ReferenceCountedArray<juce::Message> posted;

private:
    ProcessorFace& processor;
};

/** The view fixture with helpers for the sidebar's views. */
class MainViewTest : public tessel::test::ViewTest
{
protected:
    /** Cuts the processor's bank down to its first n presets, selects the first, and empties the undo
        history; returns the bank. */
    juce::ValueTree useBankOf (int n)
    {
        auto presets = bank();

        while (presets.getNumChildren() > n)
            presets.removeChild (presets.getNumChildren() - 1, nullptr);

        presets.setProperty (ID::selected_id, idAt (0), nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        return presets;
    }

    /** The ids of the bank's presets in order. */
    juce::StringArray presetIds() const
    {
        juce::StringArray ids;

        for (const auto& preset : bank())
            ids.add (preset[ID::id].toString());

        return ids;
    }

    /** Puts a ring into a slot as the device link leaves it once the ring is set up: a ZERRA node with
        its address, name, firmware and battery, orientation, its three buttons carrying the default
        commands, and its empty stored bank, in place of the slot's EMPTY_SLOT, without undo. */
    juce::ValueTree connectRing (int slot, const juce::String& name, double battery = 87.0)
    {
        juce::ValueTree ring (ID::ZERRA);
        ring.setProperty (ID::address, "c4:7f:0e:12:34:0" + juce::String (slot), nullptr);
        ring.setProperty (ID::name, name, nullptr);
        ring.setProperty (ID::firmware_version, "v1.7.2", nullptr);
        ring.setProperty (ID::orientation, Schema::Orientation::right, nullptr);
        ring.setProperty (ID::battery_level, battery, nullptr);

        for (int id = 0; id < 3; ++id)
            ring.appendChild (juce::ValueTree (ID::BUTTON, { { ID::id, id } }), nullptr);

        Util::populateWithButtonConfig (ring, Zerra::DefaultButtonEvents, nullptr);
        ring.appendChild (juce::ValueTree (ID::PRESET_BANK, { { ID::name, Schema::ringBankName } }), nullptr);

        auto devices = root().getChildWithName (ID::DEVICES);
        devices.removeChild (slot, nullptr);
        devices.addChild (ring, slot, nullptr);
        runPendingMessages();
        undo().clearUndoHistory();
        return ring;
    }

    juce::ValueTree devices() const { return root().getChildWithName (ID::DEVICES); }
};
} // namespace main_views_test
