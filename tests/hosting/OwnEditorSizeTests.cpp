// A plug-in's own editor lives in an X window of its own, which Tessel embeds into the plug-in's window
// below the functions' strip. What counts is what X shows there: the editor's window whole, at the size
// the editor says, also when the window is opened a while after the plug-in was made (as a user opens
// it) and when the editor changes its size later. The editors' windows stayed 1 x 1 pixel; an editor
// narrower than the strip was stretched to its width (and one that breaks on that crashed Tessel); an
// editor that lays itself out for the plug-in URI it is told was told a shortened one, and stayed 1 x 1.

#include "HostingFixture.h"

#include "ComponentSnapshot.h"
#include "EmbeddedWindows.h"

namespace
{
using namespace tessel::test;

struct OwnEditorCase
{
    const char* plugin;
    juce::Point<int> size;            // the size the editor says at first, in the way its URI fragment says
    juce::Point<int> sizeAfterGainUp; // the size it grows to, in the same way, once its gain is turned up
};

class OwnEditors : public HostingTest, public ::testing::WithParamInterface<OwnEditorCase>
{
protected:
    /** Waits until X shows one window of the plug-in's whole at the editor's place below the strip, at
        the given size; says what X shows and what was expected. */
    static std::pair<juce::String, juce::String> waitForEditorWindow (PluginWindow& window, juce::Point<int> size)
    {
        const juce::Rectangle<int> expected (0, PluginWindow::WindowComponent::stripHeight, size.x, size.y);
        const auto describe = [] (const std::vector<EmbeddedWindows::Shown>& found)
        {
            juce::String text ((int) found.size());
            text << " window(s)";

            for (const auto& each : found)
                text << ", " << each.bounds.toString() << " showing " << each.visible.toString();

            return text;
        };

        const auto expectedText = describe ({ { 0, expected, expected } });
        juce::String shows;

        pumpUntil ([&] {
            auto* peer = window.getPeer();
            shows = describe (peer != nullptr ? EmbeddedWindows::findForeign ((unsigned long) peer->getNativeHandle())
                                              : std::vector<EmbeddedWindows::Shown>());
            return shows == expectedText;
        });

        return { shows, expectedText };
    }

    /** The content is as wide as the editor, and at first at least as wide as the strip (800). */
    static juce::Rectangle<int> contentFor (juce::Point<int> editorSize, bool atFirst)
    {
        return { atFirst ? juce::jmax (800, editorSize.x) : editorSize.x,
                 editorSize.y + PluginWindow::WindowComponent::stripHeight };
    }
};

TEST_P (OwnEditors, AreShownWholeAtTheSizeTheySayBelowTheStrip)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display";

    const auto& param = GetParam();
    auto processor = start (makeBank ({ fault (param.plugin) }));
    const auto preset = processor->state.getChildWithName (ID::PRESET_BANK).getChild (0);
    auto* window = windowOf (*processor, preset);
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (window->getWindowComponent()->getEditor()), nullptr);

    // Made hidden with the plug-in at start; the user opens it a little later.
    pumpMessages (300);
    processor->selectPluginWindow (preset, true);

    const auto [shows, expected] = waitForEditorWindow (*window, param.size);
    EXPECT_EQ (shows, expected);
    EXPECT_EQ (window->getWindowComponent()->getBounds(), contentFor (param.size, true));
    pumpMessages (200); // painted, by Tessel and by the editor
    writePng (EmbeddedWindows::capture ((unsigned long) window->getPeer()->getNativeHandle()),
              juce::String ("hosting/own-editor-") + param.plugin);

    // Its gain turned up: the editor grows, and Tessel's window follows.
    auto* gain = processor->findNode (preset)->getProcessor()->getParameters()[0];
    ASSERT_EQ (gain->getName (100), "Gain");
    gain->setValueNotifyingHost (1.0f);

    const auto [showsNow, expectedNow] = waitForEditorWindow (*window, param.sizeAfterGainUp);
    EXPECT_EQ (showsNow, expectedNow);
    EXPECT_EQ (window->getWindowComponent()->getBounds(), contentFor (param.sizeAfterGainUp, false));

    // Closed and opened again, it shows the same.
    window->closeButtonPressed();
    pumpMessages (200);
    processor->selectPluginWindow (preset, true);
    const auto [showsAgain, expectedAgain] = waitForEditorWindow (*window, param.sizeAfterGainUp);
    EXPECT_EQ (showsAgain, expectedAgain);
}

INSTANTIATE_TEST_SUITE_P (Hosting, OwnEditors,
                          ::testing::Values (OwnEditorCase { "asks-size", { 880, 360 }, { 960, 400 } },
                                             OwnEditorCase { "resizes-itself", { 840, 300 }, { 920, 380 } },
                                             OwnEditorCase { "narrow", { 520, 200 }, { 560, 220 } },
                                             OwnEditorCase { "knows-its-plugin", { 600, 260 }, { 640, 300 } }),
                          [] (const auto& test) { return juce::String (test.param.plugin).replaceCharacter ('-', '_').toStdString(); });
} // namespace
