// The framework's X11 declarations (its window system, which asks for the owner of each window shown),
// asked for before anything includes the framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/DialogOwnership.h"

#include "platform/ThreadChecks.h"
#include "processor/PluginWindow.h"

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

    if (installed != this)
        return;

    installed = nullptr;

    if (auto* windows = juce::XWindowSystem::getInstanceWithoutCreating())
        windows->setTransientOwnerFinder (nullptr);
}

juce::Component* DialogOwnership::findOwnerOf (juce::Component& window) const
{
    auto* main = mainWindow.getComponent();

    if (main == nullptr || &window == main || dynamic_cast<PluginWindow*> (&window) != nullptr)
        return nullptr;

    // A modal window belongs to the modal window below it (the one it was opened over), as long as
    // that one is on screen; the main window takes the rest. The modal windows are listed from the top.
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

    return main;
}
