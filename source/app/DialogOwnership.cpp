// The framework's X11 declarations (its window system, which asks for the owner of each window shown),
// asked for before anything includes the framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/DialogOwnership.h"

#include "platform/ThreadChecks.h"
#include "processor/PluginWindow.h"

#include <algorithm>

namespace
{
const DialogOwnership* installed = nullptr;

/** A window on screen that a dialog can stay above: not a temporary one such as a menu. */
bool isShownWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && window.isVisible()
           && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0;
}
} // namespace

DialogOwnership::DialogOwnership (juce::Component& main)
    : mainWindow (&main)
{
    TESSEL_ASSERT_MESSAGE_THREAD;
    installed = this;
    juce::XWindowSystem::getInstance()->setTransientOwnerFinder ([this] (juce::Component& window)
                                                                 { return findOwnerOf (window); });
}

DialogOwnership::~DialogOwnership()
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    for (auto& [window, opener] : openers)
        window->removeComponentListener (this);

    if (installed != this)
        return;

    installed = nullptr;

    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
        windows->setTransientOwnerFinder (nullptr);
}

juce::Component* DialogOwnership::findOwnerOf (juce::Component& window)
{
    auto* main = mainWindow.getComponent();

    if (main == nullptr || &window == main || dynamic_cast<PluginWindow*> (&window) != nullptr)
        return nullptr;

    // Asked as the window shows, and again whenever another window shows or hides: the window it was
    // opened from is the one of its first showing.
    auto known = std::find_if (openers.begin(), openers.end(), [&window] (const auto& entry) { return entry.first == &window; });

    if (known == openers.end())
    {
        window.addComponentListener (this);
        known = openers.insert (openers.end(), { &window, findOpenerOf (window) });
    }

    auto* opener = known->second.getComponent();
    return opener != nullptr && opener != &window && isShownWindow (*opener) ? opener : main;
}

juce::Component* DialogOwnership::findOpenerOf (juce::Component& window) const
{
    // A modal window belongs to the modal window below it (the one it was opened over), as long as
    // that one is on screen: it takes all input until it closes. The modal windows are listed from the
    // top.
    auto& modal = *juce::ModalComponentManager::getInstance();
    auto belowWindow = false;

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
    {
        auto* topLevel = modal.getModalComponent (i)->getTopLevelComponent();

        if (topLevel == &window)
            belowWindow = true;
        else if (belowWindow && isShownWindow (*topLevel))
            return topLevel;
    }

    // Otherwise the window where the user acted: the one that holds the keyboard focus, as the key or
    // click that opens the dialog has been handled in it.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (auto* topLevel = focused->getTopLevelComponent(); topLevel != &window && isShownWindow (*topLevel))
            return topLevel;

    return mainWindow.getComponent();
}

void DialogOwnership::forget (juce::Component& window)
{
    const auto known = std::find_if (openers.begin(), openers.end(), [&window] (const auto& entry) { return entry.first == &window; });

    if (known != openers.end())
    {
        window.removeComponentListener (this);
        openers.erase (known);
    }
}

void DialogOwnership::componentVisibilityChanged (juce::Component& window)
{
    // Shown again, it may be opened from another window.
    if (! window.isVisible())
        forget (window);
}

void DialogOwnership::componentBeingDeleted (juce::Component& window) { forget (window); }
