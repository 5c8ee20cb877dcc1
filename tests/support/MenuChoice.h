#pragma once

#include "ComponentSnapshot.h"
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessel::test
{
/** Waits for the open pop-up menu, moves the pointer onto its row (0 the first item) and presses Return,
    as a person picks an item; false when no menu opened or the row does not exist. What the choice sets
    off has run when this returns. */
inline bool chooseMenuRow (int row)
{
    if (! pumpUntil ([] { return ComponentSnapshot::findOpenPopupMenu() != nullptr; }, 3000))
        return false;

    pumpMessages (50);
    auto* menu = ComponentSnapshot::findOpenPopupMenu();

    if (menu == nullptr || row >= menu->getNumChildComponents())
        return false;

    auto* item = menu->getChildComponent (row);
    juce::Desktop::setMousePosition (item->localPointToGlobal (item->getLocalBounds().getCentre()));

    // The menu follows the pointer from its own timer, which a busy machine may run late: Return picks
    // the item once it is highlighted (a highlighted item takes the accessibility focus).
    pumpUntil (
        [item]
        {
            auto* handler = item->getAccessibilityHandler();
            return handler != nullptr && handler->hasFocus (false);
        },
        3000);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntil ([] { return ComponentSnapshot::findOpenPopupMenu() == nullptr; }, 2000);
    runPendingMessages();
    return true;
}
} // namespace tessel::test
