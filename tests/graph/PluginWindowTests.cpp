#include "instruments/InternalPluginFormat.h"
#include "instruments/VeloraProcessor.h"
#include "look/TesselLookAndFeel.h"
#include "views/instruments/InstrumentEditorRegistration.h"
#include "views/instruments/VeloraEditor.h"
#include "vocabulary/SynthIdentifiers.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** An editor of a fixed size, which the test may resize as a plug-in's own editor would. */
struct SizedEditor : juce::AudioProcessorEditor
{
    SizedEditor (juce::AudioProcessor& owner, int width, int height)
        : juce::AudioProcessorEditor (owner)
    {
        setSize (width, height);
    }
};

juce::ValueTree presetWithMappings (int count)
{
    juce::ValueTree preset (ID::PRESET);
    for (int i = 0; i < count; ++i)
    {
        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::id, "m" + juce::String (i), nullptr);
        mapping.setProperty (ID::type, 16 + i % 6, nullptr);
        preset.appendChild (mapping, nullptr);
    }
    return preset;
}

struct WindowFixture
{
    explicit WindowFixture (int mappings, int editorWidth = 500, int editorHeight = 300)
        : preset (presetWithMappings (mappings))
        , component (new SizedEditor (plugin, editorWidth, editorHeight), preset)
    {
    }

    /** A window over the generic editor, which Tessel shows for a plug-in without an editor of its own. */
    explicit WindowFixture (int mappings, bool /*generic*/)
        : preset (presetWithMappings (mappings))
        , component (new juce::GenericAudioProcessorEditor (plugin), preset)
    {
    }

    std::vector<juce::Rectangle<int>> buttonBounds() const
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* button : component.getButtons())
            bounds.push_back (button->getBounds());
        return bounds;
    }

    FixturePlugin plugin { "0.5", 0.5f, false, false };
    juce::ValueTree preset;
    PluginWindow::WindowComponent component;
};
} // namespace

TEST (PluginWindow, StripLaysOutOneButtonPerFunction)
{
    struct Case
    {
        int mappings, width, height;
        std::vector<int> buttonX;
        int buttonWidth, buttonHeight, editorY, editorHeight;
    };

    const Case cases[] = {
        { 8, 800, 330, { 4, 104, 204, 304, 404, 504, 604, 704 }, 92, 22, 30, 300 },
        { 3, 800, 330, { 4, 204, 404 }, 192, 22, 30, 300 },
        { 0, 800, 330, {}, 0, 0, 30, 300 },
    };

    for (const auto& c : cases)
    {
        WindowFixture f (c.mappings);
        f.component.setSize (c.width, c.height);
        const auto bounds = f.buttonBounds();
        ASSERT_EQ (bounds.size(), c.buttonX.size());

        for (size_t i = 0; i < bounds.size(); ++i)
            EXPECT_EQ (bounds[i], juce::Rectangle<int> (c.buttonX[i], 4, c.buttonWidth, c.buttonHeight)) << c.mappings;

        EXPECT_EQ (f.component.getEditor()->getBounds(), juce::Rectangle<int> (0, c.editorY, 500, c.editorHeight))
            << "the plug-in's own editor keeps its size";
    }
}

// The strip makes the content at least 800 wide. A plug-in's own editor keeps the size it asked for
// (given the strip's width, a plug-in's editor that breaks when its window is resized crashed); the
// generic editor fills the width.
TEST (PluginWindow, ContentFollowsTheEditorsSize)
{
    WindowFixture f (2);
    EXPECT_EQ (f.component.getWidth(), 800);
    EXPECT_EQ (f.component.getHeight(), 330);
    EXPECT_EQ (f.component.getEditor()->getBounds(), juce::Rectangle<int> (0, 30, 500, 300));

    f.component.getEditor()->setSize (520, 280);
    EXPECT_EQ (f.component.getWidth(), 520) << "no 800 minimum after the editor resized itself";
    EXPECT_EQ (f.component.getHeight(), 310);
    runPendingMessages();
    EXPECT_EQ (f.component.getEditor()->getBounds(), juce::Rectangle<int> (0, 30, 520, 280));

    WindowFixture generic (2, true);
    EXPECT_EQ (generic.component.getWidth(), 800);
    EXPECT_EQ (generic.component.getEditor()->getBounds(),
               juce::Rectangle<int> (0, 30, 800, generic.component.getHeight() - 30));
}

TEST (PluginWindow, ButtonsFollowTheFunctionsAndArmOneAtATime)
{
    WindowFixture f (3);
    f.component.setSize (800, 330);
    auto first = f.preset.getChild (0);
    auto second = f.preset.getChild (1);

    f.component.getButtons()[0]->triggerClick();
    runPendingMessages();
    EXPECT_TRUE (static_cast<bool> (first[ID::speed_mapping]));

    f.component.getButtons()[1]->triggerClick();
    runPendingMessages();
    EXPECT_FALSE (static_cast<bool> (first[ID::speed_mapping]));
    EXPECT_TRUE (static_cast<bool> (second[ID::speed_mapping]));
    EXPECT_FALSE (f.component.getButtons()[0]->getToggleState());

    // Learning ends the arming and names the button.
    second.setProperty (ID::parameter_name, "Cutoff", nullptr);
    second.setProperty (ID::speed_mapping, false, nullptr);
    EXPECT_FALSE (f.component.getButtons()[1]->getToggleState());
    EXPECT_EQ (f.component.getButtons()[1]->getButtonText(), "Cutoff");

    // A function added at the front gets its button at the front; a removed one takes its button along.
    juce::ValueTree added (ID::MAPPING);
    added.setProperty (ID::id, "new", nullptr);
    f.preset.addChild (added, 0, nullptr);
    EXPECT_EQ (f.component.getButtons().front()->getComponentID(), "new");
    EXPECT_EQ (f.component.getButtons().front()->getX(), 4);
    EXPECT_EQ (f.component.getButtons().back()->getX(), 604);

    f.preset.removeChild (first, nullptr);
    EXPECT_EQ (f.component.getButtons().size(), 3u);
    EXPECT_EQ (f.component.getButton (first), nullptr);
}

// The strip once appended every button it was told about: a function deleted from the middle and
// brought back by undo came back at the end.
TEST (PluginWindow, StripKeepsTreeOrderThroughDeleteUndoAndReorder)
{
    WindowFixture f (4);
    f.component.setSize (800, 330);
    juce::UndoManager undo;

    auto ids = [&f]
    {
        juce::StringArray shown;
        for (auto* button : f.component.getButtons())
            shown.add (button->getComponentID());
        return shown.joinIntoString (" ");
    };
    auto xs = [&f]
    {
        juce::Array<int> positions;
        for (auto* button : f.component.getButtons())
            positions.add (button->getX());
        return positions;
    };

    const auto initialPositions = xs();
    ASSERT_EQ (ids(), "m0 m1 m2 m3");

    undo.beginNewTransaction();
    f.preset.removeChild (1, &undo);
    EXPECT_EQ (ids(), "m0 m2 m3");

    undo.undo();
    EXPECT_EQ (ids(), "m0 m1 m2 m3");
    EXPECT_EQ (xs(), initialPositions) << "the restored button stands where it stood";

    undo.redo();
    EXPECT_EQ (ids(), "m0 m2 m3");
    undo.undo();

    undo.beginNewTransaction();
    f.preset.moveChild (3, 0, &undo);
    EXPECT_EQ (ids(), "m3 m0 m1 m2");
    EXPECT_EQ (xs(), initialPositions) << "the buttons are laid out again in their new order";

    undo.undo();
    EXPECT_EQ (ids(), "m0 m1 m2 m3");

    // Non-function children (the preset's PLUGIN) get no button and do not shift the others.
    f.preset.addChild (juce::ValueTree (ID::PLUGIN), 0, nullptr);
    juce::ValueTree late (ID::MAPPING);
    late.setProperty (ID::id, "late", nullptr);
    f.preset.addChild (late, 2, nullptr);
    EXPECT_EQ (ids(), "m0 late m1 m2 m3");
}

TEST (PluginWindow, WindowWithItsMappingStripIsWrittenToPng)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    HostFixture f;
    auto preset = f.addPreset ("0.25");
    for (const auto& [type, name] : { std::pair { 16, "Alpha" }, std::pair { 20, "" }, std::pair { 21, "Gamma" } })
    {
        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::id, "m" + juce::String (type), nullptr);
        mapping.setProperty (ID::type, type, nullptr);
        if (*name != 0)
            mapping.setProperty (ID::parameter_name, name, nullptr);
        preset.appendChild (mapping, nullptr);
    }
    preset.getChild (2).setProperty (ID::speed_mapping, true, nullptr);
    f.prepare();

    f.host.selectPluginWindow (preset, true);
    auto* window = f.host.getPluginWindows().getUnchecked (0);
    ASSERT_TRUE (window->isVisible());
    ASSERT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "0.25");
    runPendingMessages();

    auto* content = window->getWindowComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getButtons().size(), 3);
    const auto image = renderComponent (*content);
    writePng (image, "graph/plugin-window");
    EXPECT_EQ (image.getPixelAt (content->getButtons()[1]->getX() + 2, 6), TesselLookAndFeel::brown)
        << "the armed function";

    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    f.host.selectPluginWindow (preset, true);
    EXPECT_TRUE (window->isVisible()) << "a closed window comes back";
}

// A plug-in window is made at a random place and opens whole inside the work area of the screen,
// whatever size its editor has grown to by then: it moves no more than needed, and one larger than the
// area opens at the area's top-left corner.
TEST (PluginWindow, OpensWholeInsideTheWorkArea)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    constexpr auto strip = PluginWindow::WindowComponent::stripHeight;

    struct Case
    {
        const char* plugin;
        int editorWidth, editorHeight;
        bool staysWhereMade;
    };

    const Case cases[] = {
        { "0.25", 400, 300, true },                                     // fits wherever it was made
        { "0.5", 600, area.getHeight() - strip, false },                // as tall as the area
        { "0.125", area.getWidth() + 100, area.getHeight() + 100, false }, // larger than the area
    };

    HostFixture f;
    std::vector<juce::ValueTree> presets;
    for (const auto& c : cases)
        presets.push_back (f.addPreset (c.plugin));
    f.prepare();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.plugin);
        PluginWindow* window = nullptr;
        for (auto* made : f.host.getPluginWindows())
            if (made->getName() == c.plugin)
                window = made;
        ASSERT_NE (window, nullptr);

        const auto madeAt = window->getPosition();
        window->getWindowComponent()->getEditor()->setSize (c.editorWidth, c.editorHeight);
        f.host.selectPluginWindow (presets[i], true);
        runPendingMessages();
        ASSERT_TRUE (window->isShowing());

        const auto bounds = window->getScreenBounds();
        EXPECT_EQ (bounds.getHeight(), c.editorHeight + strip);

        if (bounds.getWidth() <= area.getWidth() && bounds.getHeight() <= area.getHeight())
        {
            EXPECT_TRUE (area.contains (bounds)) << bounds.toString() << " in " << area.toString();
        }
        else
        {
            EXPECT_EQ (bounds.getPosition(), area.getPosition());
        }

        if (c.staysWhereMade)
        {
            EXPECT_EQ (bounds.getPosition(), madeAt);
        }
    }
}

TEST (PluginWindow, PresetHostingTheSynthesizerShowsItsOwnEditor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display";

    registerInstrumentEditors(); // as the application does at start-up
    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    HostFixture f;
    f.formats.addFormat (new InternalPluginFormat());
    const auto description = VeloraProcessor::getPluginDescription();
    f.knownPlugins.addType (description);

    juce::ValueTree preset (ID::PRESET);
    preset.setProperty (ID::id, "velora", nullptr);
    juce::ValueTree plugin (ID::PLUGIN);
    plugin.setProperty (ID::id, description.createIdentifierString(), nullptr);
    plugin.setProperty (ID::name, description.name, nullptr);
    preset.appendChild (plugin, nullptr);
    juce::ValueTree mapping (ID::MAPPING);
    mapping.setProperty (ID::id, "tilt", nullptr);
    mapping.setProperty (ID::type, 16, nullptr);
    mapping.setProperty (ID::parameter_name, "Harmonics", nullptr);
    preset.appendChild (mapping, nullptr);
    f.bank.appendChild (preset, nullptr);
    f.select (preset);
    f.prepare();

    f.host.selectPluginWindow (preset, true);
    ASSERT_EQ (f.host.getPluginWindows().size(), 1);
    auto* window = f.host.getPluginWindows().getUnchecked (0);
    ASSERT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "Velora");

    auto* content = window->getWindowComponent();
    ASSERT_NE (content, nullptr);
    auto* editor = dynamic_cast<VeloraEditor*> (content->getEditor());
    ASSERT_NE (editor, nullptr) << "the synthesizer's own editor, not the generic one";
    EXPECT_EQ (content->getWidth(), 920);
    EXPECT_EQ (content->getHeight(), 485 + PluginWindow::WindowComponent::stripHeight);

    // The editor follows the hosted instrument, as it does when a gesture moves a parameter.
    auto* velora = dynamic_cast<VeloraProcessor*> (f.host.findNode (preset)->getProcessor());
    ASSERT_NE (velora, nullptr);
    auto* harmonics = velora->getParameterState().getParameter (ID::harmonics.toString());
    harmonics->setValueNotifyingHost (0.9f);
    auto* arp = velora->getParameterState().getParameter (ID::arp_state.toString());
    arp->setValueNotifyingHost (1.0f);
    auto& status = *editor->getButton (ID::arp_state)->button;
    EXPECT_TRUE (pumpUntil ([&status] { return status.getButtonText() == "ON"; }, 1000));
    EXPECT_NEAR (editor->getSlider (ID::harmonics)->slider->getValue(), 0.9, 1.0e-4);

    runPendingMessages();
    writePng (renderComponent (*content), "graph/plugin-window-velora");
    window->closeButtonPressed();
}
