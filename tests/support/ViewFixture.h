#pragma once

#include "look/TesselLookAndFeel.h"

#include "ComponentSnapshot.h"
#include "ProcessorFixture.h"

#include <memory>

namespace tessel::test
{
/** The fixture of every view test: the real processor, headless, with the simulated Bluetooth backend
    (ProcessorTest), the application's look-and-feel as default, and one view built over the
    processor's nodes by the test. The view goes before the processor and the look-and-feel.

        TEST_F (ViewTest, PresetTreeSelectsOnClick)
        {
            auto& view = makeView<PresetTreeView> (bank(), undo());
            auto snapshot = show (view, 300, 400);
            snapshot.click (...);
            EXPECT_EQ (selectedId(), idAt (1));
            EXPECT_TRUE (undo().canUndo());
            snapshot.save ("main/preset-tree");
        }
*/
class ViewTest : public ProcessorTest
{
protected:
    void TearDown() override
    {
        viewUnderTest.reset();
        ProcessorTest::TearDown();
    }

    /** Builds the view under test; the fixture owns it. */
    template <typename View, typename... Args>
    View& makeView (Args&&... args)
    {
        viewUnderTest.reset();
        auto made = std::make_unique<View> (std::forward<Args> (args)...);
        auto& result = *made;
        viewUnderTest = std::move (made);
        return result;
    }

    /** The view in a window (with an X display) or off-screen, at the size given; the snapshot drives
        and saves it. */
    static ComponentSnapshot show (juce::Component& component, int width, int height)
    {
        return ComponentSnapshot (component, width, height);
    }

    juce::UndoManager& undo() const { return processor->getUndoManager(); }
    juce::ValueTree root() const { return processor->state; }

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    std::unique_ptr<juce::Component> viewUnderTest;
};
} // namespace tessel::test
