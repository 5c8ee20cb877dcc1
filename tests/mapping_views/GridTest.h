#pragma once

#include "ViewFixture.h"

#include "model/Bank.h"
#include "model/NewMapping.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"
#include "vocabulary/Constants.h"

#include "MessagePump.h"

#include <vector>

namespace mapping_test
{
constexpr int tilt = 16, pan = 17, roll = 18, vibrato = 19, tap = 20, click = 21;

/** The view fixture with the selected preset of the processor's bank holding the functions a test
    asks for (put there without undo, the preset's own functions taken out first) and an empty undo
    history. */
class GridTest : public tessel::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // The test says where one undo step ends (nextStep), not the processor's clock.
        processor->stopTimer (TesselAudioProcessor::undoTransactionTimer);
    }

    juce::ValueTree preset() const { return Model::Bank (bank()).getSelectedPreset().getTree(); }

    std::vector<juce::ValueTree> fillPreset (std::initializer_list<int> types) const
    {
        auto node = preset();

        for (auto i = node.getNumChildren(); --i >= 0;)
            if (node.getChild (i).hasType (ID::MAPPING))
                node.removeChild (i, nullptr);

        std::vector<juce::ValueTree> mappings;

        for (auto type : types)
        {
            auto mapping = Helpers::isGestureType (type) ? Helpers::createNewMapping (type) : juce::ValueTree (ID::MAPPING);

            if (! Helpers::isGestureType (type))
            {
                mapping.setProperty (ID::id, juce::Uuid().toString(), nullptr);
                mapping.setProperty (ID::type, type, nullptr);
            }

            node.appendChild (mapping, nullptr);
            mappings.push_back (mapping);
        }

        tessel::test::runPendingMessages();
        undo().clearUndoHistory();
        return mappings;
    }

    /** Starts a new undo step, as the processor's timer does between two edits of a person. */
    void nextStep() const { undo().beginNewTransaction(); }

    /** Undoes everything there is, counting the steps. */
    int undoAll() const
    {
        int steps = 0;

        while (undo().undo())
            ++steps;

        return steps;
    }
};

/** Picks an item of the pop-up menu that is open: the row at each index in turn, a submenu row first
    opening its submenu, by moving the pointer as a person does and clicking the last row. False when a
    menu or row is not there. */
inline bool chooseMenuRows (std::initializer_list<int> rows)
{
    using tessel::test::ComponentSnapshot;
    juce::Component* menu = nullptr;
    juce::Point<int> position;

    for (auto row : rows)
    {
        const auto* previous = menu;

        if (! tessel::test::pumpUntil ([previous]
                                       {
                                           auto* open = ComponentSnapshot::findOpenPopupMenu();
                                           return open != nullptr && open != previous;
                                       }))
            return false;

        menu = ComponentSnapshot::findOpenPopupMenu();
        tessel::test::pumpMessages (60);

        if (row >= menu->getNumChildComponents())
            return false;

        auto* item = menu->getChildComponent (row);
        position = item->localPointToGlobal (item->getLocalBounds().getCentre());
        juce::Desktop::setMousePosition (position);
        tessel::test::pumpMessages (250);
    }

    // The menu may close on the press already; the release then goes nowhere.
    juce::Component::SafePointer<juce::Component> safeMenu (menu);
    const auto send = [&safeMenu, position] (juce::ModifierKeys modifiers)
    {
        auto* peer = safeMenu != nullptr ? safeMenu->getPeer() : nullptr;

        if (peer == nullptr)
            return;

        juce::ModifierKeys::currentModifiers = modifiers;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (position.toFloat()),
                                modifiers, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    // A menu that has only just opened lets a click pass unanswered; on a busy machine that can be the
    // first one, so the click is given again while the menu stays open, as a person would.
    auto closed = false;

    for (int attempt = 0; attempt < 3 && ! closed; ++attempt)
    {
        send (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        tessel::test::pumpMessages (20);
        send ({});
        closed = tessel::test::pumpUntil ([] { return ComponentSnapshot::findOpenPopupMenu() == nullptr; }, 2000);
    }

    // So that the test's next press is no double click with this one.
    tessel::test::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    return closed;
}
} // namespace mapping_test
