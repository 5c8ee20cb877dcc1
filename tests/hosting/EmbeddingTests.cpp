// The X11 embedding that shows a plug-in's editor inside its window defers its answer to a resize of
// the embedded window. An editor removed while such a resize is under way must not leave that deferred
// call behind: it would run on the freed embedding (removing or replacing a plug-in whose editor was
// resizing crashed Tessel about one time in three).

#include <juce_gui_extra/juce_gui_extra.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace
{
using namespace tessel::test;

/** A window on the desktop that calls back when it is resized from outside. */
struct ResizeTrigger : juce::Component
{
    std::function<void()> onResized;
    void resized() override
    {
        if (onResized != nullptr)
            onResized();
    }
};

TEST (EditorEmbedding, AResizeUnderWayWhenTheEmbeddingGoesIsDropped)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // As the LV2 host embeds an editor: a desktop window of its own, embedded into the plug-in window.
    juce::Component embedded;
    embedded.setSize (200, 100);
    embedded.addToDesktop (0);
    embedded.setVisible (true);

    juce::Component window;
    window.setSize (400, 300);
    auto embedding = std::make_unique<juce::XEmbedComponent> ((unsigned long) embedded.getPeer()->getNativeHandle(), true, false);
    window.addAndMakeVisible (*embedding);
    embedding->setBounds (0, 0, 200, 100);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    ResizeTrigger trigger;
    trigger.setSize (50, 50);
    trigger.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    trigger.setVisible (true);
    pumpMessages (200);

    // The embedding goes while the answer to the resize is still to come, as when the user removes the
    // plug-in in that moment. Its memory is then reused at once (as it would be by the application's
    // next allocations), so that a deferred call on it does not pass unnoticed.
    std::vector<std::vector<unsigned char>> blocks;
    trigger.onResized = [&]
    {
        embedding.reset();

        for (size_t size = 16; size <= 1024; size += 16)
            for (int i = 0; i < 8; ++i)
                blocks.emplace_back (size, (unsigned char) 0xa5);
    };

    // Both resizes, from another client, reach Tessel in one batch of events: first the embedded
    // window's (its answer is deferred), then the trigger's (the embedding goes).
    XResizeWindow (display, (Window) embedded.getPeer()->getNativeHandle(), 220, 110);
    XResizeWindow (display, (Window) trigger.getPeer()->getNativeHandle(), 60, 60);
    XSync (display, False);
    juce::Thread::sleep (100); // both events are in Tessel's queue before its loop runs again

    ASSERT_TRUE (pumpUntil ([&] { return embedding == nullptr; }, 5000));
    pumpMessages (200);

    EXPECT_EQ (embedding, nullptr);
    XCloseDisplay (display);
}
} // namespace
