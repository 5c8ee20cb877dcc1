#include "views/main/HeaderView.h"

#include "model/Bank.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/TreeHelpers.h"

#include "MainWindowTest.h"

#include <cmath>
#include <map>

namespace
{
using namespace main_window_test;

/** The colour most pixels of the image have, leaving out the one given (the background). */
juce::Colour dominantColourExcept (const juce::Image& image, juce::Colour background)
{
    std::map<juce::uint32, int> counts;

    // The outermost pixels are left out: a fill on half-pixel edges blends there.
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
            if (const auto c = image.getPixelAt (x, y); c.getARGB() != background.getARGB() && c.getAlpha() == 0xff)
                ++counts[c.getARGB()];

    juce::uint32 best = 0;
    int most = 0;

    for (const auto& [argb, count] : counts)
        if (count > most)
            best = argb, most = count;

    return juce::Colour (best);
}

class HeaderViewTest : public MainWindowTest
{
protected:
    juce::ValueTree appPreset() const { return Model::Bank (bank()).getSelectedPreset().getTree(); }

    /** The header of the node in a 760 x 65 window, as the main view gives it. */
    HeaderView& makeHeader (const juce::ValueTree& node)
    {
        return makeHeld<HeaderView> (node, undo(), processor->getKnownPlugins());
    }
};
} // namespace

// A flat look: text buttons show a background only while on, the text turns lighter grey under the
// mouse unless the button is on, and a button's own off colour (the header's white) is kept.
TEST_F (HeaderViewTest, HeaderButtonsDrawTheirStateInColour)
{
    HeaderLookAndFeel headerLook;
    const auto background = juce::Colour (0xff000000);

    struct Case
    {
        const char* name;
        bool on, highlighted, ownWhite;
        juce::Colour text;
        bool filled;
    };

    const Case cases[] = {
        { "off", false, false, false, TesselLookAndFeel::lightgrey, false },
        { "off, own white", false, false, true, TesselLookAndFeel::white, false },
        { "off under the mouse", false, true, true, TesselLookAndFeel::lightergrey, false },
        { "on", true, false, false, TesselLookAndFeel::white, true },
        { "on under the mouse", true, true, false, TesselLookAndFeel::white, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("IIIIII");
        button.setLookAndFeel (&headerLook);
        button.setSize (240, 120);
        button.setToggleState (c.on, juce::dontSendNotification);

        if (c.ownWhite)
            button.setColour (juce::TextButton::textColourOffId, TesselLookAndFeel::white);

        juce::Image image (juce::Image::ARGB, 240, 120, true);
        {
            juce::Graphics g (image);
            g.fillAll (background);
            headerLook.drawButtonBackground (g, button, headerLook.findColour (juce::TextButton::buttonOnColourId),
                                             c.highlighted, false);
            headerLook.drawButtonText (g, button, c.highlighted, false);
        }

        const auto corner = image.getPixelAt (2, 2);
        EXPECT_EQ (corner != background, c.filled);

        if (c.filled)
        {
            const auto fill = c.highlighted ? TesselLookAndFeel::brown.contrasting (0.2f) : TesselLookAndFeel::brown;
            EXPECT_EQ (corner, fill);
            EXPECT_EQ (dominantColourExcept (image, fill), c.text);
        }
        else
        {
            EXPECT_EQ (dominantColourExcept (image, background), c.text);
        }

        button.setLookAndFeel (nullptr);
    }
}

TEST_F (HeaderViewTest, ShowsWhatEachKindOfNodeOffers)
{
    auto ring = addRing (0, 3, false);
    auto ringPreset = ringBankOf (ring).getChild (1);
    auto quintor = ring.getChildWithName (ID::QUINTOR);

    struct Case
    {
        const char* name;
        juce::ValueTree node;
        juce::String number, title;
        bool chooserShown, chooserEnabled, pluginButtons, midi, reset;
    };

    const Case cases[] = {
        { "application preset", appPreset(), juce::String (bank().indexOf (appPreset()) + 1) + ". ",
          Util::getPresetName (appPreset()), true, true, true, true, false },
        { "ring preset", ringPreset, "2. ", "Ring 2", false, true, false, true, true },
        { "output module", quintor, "", "Quintor", false, false, false, false, true },
        { "no node", juce::ValueTree(), "", "Quintor", true, false, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& header = makeHeader (c.node);
        ComponentSnapshot snapshot (holder(), 760, 65);

        EXPECT_EQ (header.getNumberText(), c.number);
        EXPECT_EQ (header.getNameLabel().getText(), c.title);
        EXPECT_EQ (header.getNameLabel().isEditableOnSingleClick(), c.node.hasType (ID::PRESET));
        EXPECT_EQ (header.getPluginChooser().isVisible(), c.chooserShown);
        EXPECT_EQ (header.getPluginChooser().isEnabled(), c.chooserEnabled);
        EXPECT_EQ (header.getPluginWindowButton().isVisible(), c.pluginButtons);
        EXPECT_EQ (header.getAutoOpenButton().isVisible(), c.pluginButtons);
        EXPECT_EQ (header.getMidiStuff().isVisible(), c.midi);
        EXPECT_EQ (header.getResetButton().isVisible(), c.reset);
        EXPECT_TRUE (header.getAutoActivateButton().isVisible());
        EXPECT_TRUE (header.getRelAbsButton().isVisible());

        // One row, 15 px from the top in a 65 px header; controls left to right in the order shown.
        std::vector<juce::Component*> row { &header.getNameLabel() };
        for (auto* control : std::initializer_list<juce::Component*> { &header.getPluginChooser(), &header.getResetButton(),
                                                                        &header.getPluginWindowButton(), &header.getAutoOpenButton(),
                                                                        &header.getAutoActivateButton(), &header.getRelAbsButton(),
                                                                        &header.getMidiStuff() })
            if (control->isVisible() && ! control->getBounds().isEmpty())
                row.push_back (control);

        for (size_t i = 1; i < row.size(); ++i)
        {
            EXPECT_GT (row[i]->getX(), row[i - 1]->getX()) << i;
            EXPECT_GE (row[i]->getY(), 15);
            EXPECT_LE (row[i]->getBottom(), 50);
        }

        EXPECT_EQ (header.getAutoActivateButton().getWidth(), 26);
        EXPECT_FALSE (undo().canUndo()) << "building the header writes nothing";
        snapshot.save (juce::String ("main/header-") + juce::String (c.name).replace (" ", "-"));
    }
}

// The output-module node has no number column: its name starts 10 px after the grid's left edge.
TEST_F (HeaderViewTest, OutputModuleNameStartsAfterTheSpacer)
{
    auto quintor = addRing (0, 1).getChildWithName (ID::QUINTOR);
    auto& header = makeHeader (quintor);
    ComponentSnapshot snapshot (holder(), 700, 65);
    EXPECT_EQ (header.getNameLabel().getX(), 8 + 10);
}

// The chooser's column is as wide as the instrument's name; a long one must not leave the preset's
// name no room: the name keeps its own width, or half of what the two share when both are long.
TEST_F (HeaderViewTest, ALongInstrumentNameLeavesThePresetNameItsRoom)
{
    juce::PluginDescription instrument;
    instrument.name = "Symphonic Strings Ensemble Collection Deluxe Edition Volume Two Legato";
    instrument.pluginFormatName = "VST3";
    instrument.fileOrIdentifier = "/nowhere/Symphonic Strings.vst3";
    instrument.uniqueId = 4321;
    processor->getKnownPlugins().addType (instrument);
    runPendingMessages();

    struct Case
    {
        const char* name;
        juce::String presetName;
    };

    const Case cases[] = { { "short-preset-name", "My Lead" },
                           { "long-preset-name", "A preset name long enough to want all the room there is" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A bank of its own, apart from the processor's, so that nothing tries to load the instrument.
        juce::ValueTree ownBank (ID::PRESET_BANK);
        auto preset = makePreset (c.presetName);
        preset.appendChild (juce::ValueTree (ID::PLUGIN, { { ID::id, instrument.createIdentifierString() },
                                                           { ID::name, instrument.name } }),
                            nullptr);
        ownBank.appendChild (preset, nullptr);

        auto& header = makeHeader (preset);
        ComponentSnapshot snapshot (holder(), 760, 65);
        auto& name = header.getNameLabel();
        auto& chooser = header.getPluginChooser();
        ASSERT_EQ (chooser.getText(), instrument.name);

        const auto wanted = (int) std::ceil (name.getFont().getStringWidthFloat (c.presetName));
        const auto shared = chooser.getRight() + 4 - name.getX();
        EXPECT_GE (name.getWidth(), juce::jmin (wanted, shared / 2));
        EXPECT_GT (chooser.getWidth(), 100) << "the instrument keeps a readable part";
        EXPECT_LE (name.getRight(), chooser.getX());
        snapshot.save (juce::String ("main/header-long-instrument-") + c.name);
    }
}

TEST_F (HeaderViewTest, SwitchesWriteThroughTheUndoManagerAndTheTextFollows)
{
    auto preset = appPreset();
    preset.setProperty (ID::accumulative_movements, true, nullptr);
    preset.setProperty (ID::active_by_default, true, nullptr);
    preset.setProperty (ID::open_by_default, false, nullptr);
    undo().clearUndoHistory();

    auto& header = makeHeader (preset);
    ComponentSnapshot snapshot (holder(), 760, 65);
    EXPECT_EQ (header.getRelAbsButton().getButtonText(), "Rel");

    snapshot.click (header.getRelAbsButton());
    EXPECT_FALSE (static_cast<bool> (preset[ID::accumulative_movements]));
    EXPECT_EQ (header.getRelAbsButton().getButtonText(), "Abs");
    endTransaction();

    snapshot.click (header.getAutoActivateButton());
    EXPECT_FALSE (static_cast<bool> (preset[ID::active_by_default]));
    endTransaction();

    snapshot.click (header.getAutoOpenButton());
    EXPECT_TRUE (static_cast<bool> (preset[ID::open_by_default]));
    EXPECT_TRUE (header.getAutoOpenButton().getToggleState());
    snapshot.save ("main/header-auto-open-on");
    endTransaction();

    undo().undo();
    EXPECT_FALSE (static_cast<bool> (preset[ID::open_by_default]));
    undo().undo();
    EXPECT_TRUE (static_cast<bool> (preset[ID::active_by_default]));
    undo().undo();
    EXPECT_EQ (header.getRelAbsButton().getButtonText(), "Rel");
}

TEST_F (HeaderViewTest, NamesAreEditedLimitedForTheRingAndClearedToTheDefault)
{
    auto ring = addRing (0, 2, false);

    struct Case
    {
        const char* name;
        juce::ValueTree preset;
        juce::String typed, stored;
    };

    const Case cases[] = {
        { "an application preset takes a long name", appPreset(), "A name longer than sixteen", "A name longer than sixteen" },
        { "a ring preset stops at 16 bytes", ringBankOf (ring).getChild (0), "Seventeen chars!!", "Seventeen chars!" },
        { "whole characters only", ringBankOf (ring).getChild (1), juce::CharPointer_UTF8 ("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"),
          juce::CharPointer_UTF8 ("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.preset;
        auto& header = makeHeader (preset);
        ComponentSnapshot snapshot (holder(), 760, 65);

        auto& label = header.getNameLabel();
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret (c.typed);
        label.hideEditor (false);

        EXPECT_EQ (preset[ID::custom_preset_name].toString(), c.stored);
        EXPECT_EQ (label.getText(), c.stored);
        endTransaction();

        label.showEditor();
        label.getCurrentTextEditor()->selectAll();
        label.getCurrentTextEditor()->insertTextAtCaret ({});
        label.hideEditor (false);
        EXPECT_FALSE (preset.hasProperty (ID::custom_preset_name));
        EXPECT_EQ (label.getText(), Util::getPresetName (preset));
        endTransaction();

        undo().undo();
        EXPECT_EQ (preset[ID::custom_preset_name].toString(), c.stored);
    }
}

// Resetting the output module rebuilds it from the defaults in one undo step; resetting a ring
// preset replaces the ring's whole bank, so it asks first, and one undo puts the old bank back.
TEST_F (HeaderViewTest, ResetToDefaultReplacesWhatTheRingHoldsAfterAsking)
{
    auto ring = addRing (0, 4);
    auto quintor = ring.getChildWithName (ID::QUINTOR);
    const auto oldBank = ringBankOf (ring);

    {
        auto& header = makeHeader (quintor);
        ComponentSnapshot snapshot (holder(), 760, 65);
        snapshot.click (header.getResetButton());
        EXPECT_TRUE (alerts->questions.empty()) << "the output module is reset at once";
        EXPECT_TRUE (static_cast<bool> (quintor[ID::accumulative_movements]));
        EXPECT_TRUE (static_cast<bool> (quintor[ID::active_by_default]));
        ASSERT_EQ (quintor.getNumChildren(), 6) << "the six default functions";

        for (const auto& mapping : quintor)
            EXPECT_FALSE (mapping.hasProperty (ID::aux_midi)) << mapping.toXmlString();

        EXPECT_EQ (quintor.getChild (0)[ID::quintor_output_id].toString(), "16");
        endTransaction();
        undo().undo();
        ASSERT_EQ (quintor.getNumChildren(), 1);
        EXPECT_FALSE (static_cast<bool> (quintor[ID::active_by_default]));
    }

    auto& header = makeHeader (oldBank.getChild (2));
    ComponentSnapshot snapshot (holder(), 760, 65);

    snapshot.click (header.getResetButton());
    ASSERT_EQ (alerts->questions.size(), 1u);
    alerts->answer (false);
    EXPECT_EQ (ringBankOf (ring), oldBank) << "cancelled: nothing changes";

    snapshot.click (header.getResetButton());
    alerts->answer (true);
    const auto newBank = ringBankOf (ring);
    ASSERT_NE (newBank, oldBank);
    EXPECT_EQ (newBank[ID::name].toString(), "Standalone preset bank");
    ASSERT_EQ (newBank.getNumChildren(), 1);
    EXPECT_EQ (newBank[ID::selected_id].toString(), newBank.getChild (0)[ID::id].toString());
    EXPECT_EQ (Util::getPresetName (newBank.getChild (0)), "New Preset");
    EXPECT_EQ (newBank.getChild (0).getNumChildren(), 6);
    EXPECT_EQ (ring.getNumChildren(), 2) << "one bank, one output-module node";
    endTransaction();

    undo().undo();
    EXPECT_EQ (ringBankOf (ring), oldBank);
    EXPECT_EQ (oldBank.getNumChildren(), 4);
    EXPECT_EQ (ring.getNumChildren(), 2);
}

// The chooser lists the known plug-ins, shows the preset's own and posts the choice with the
// identifier of the plug-in shown, so a list that changed meanwhile never makes another plug-in.
TEST_F (HeaderViewTest, ChoosingAPluginPostsItsIdentifier)
{
    auto preset = appPreset();

    if (auto plugin = preset.getChildWithName (ID::PLUGIN); plugin.isValid())
        preset.removeChild (plugin, nullptr);

    runPendingMessages();
    undo().clearUndoHistory();

    // The known plug-ins: the two built-in instruments and one found by a scan.
    auto& known = processor->getKnownPlugins();
    juce::PluginDescription scanned;
    scanned.name = "Scanned Synth";
    scanned.pluginFormatName = "VST3";
    scanned.fileOrIdentifier = "/nowhere/Scanned Synth.vst3";
    scanned.uniqueId = 1234;
    known.addType (scanned);
    runPendingMessages();
    const auto types = known.getTypes();
    ASSERT_EQ (types.size(), 3);
    ASSERT_EQ (types[0].name, "Scanned Synth") << "a new type goes first";

    auto& header = makeHeader (preset);
    ComponentSnapshot snapshot (holder(), 760, 65);
    auto& chooser = header.getPluginChooser();
    EXPECT_EQ (chooser.getText(), "");
    EXPECT_FALSE (chooser.isItemEnabled (HeaderView::noneItemId));
    snapshot.save ("main/header-no-plugin");

    // The list changes after the menu was built: the last type leaves it and comes back first (the
    // processor keeps the built-in instruments listed), so the second item's id now names the
    // scanned plug-in.
    known.removeType (types[2]);
    runPendingMessages();
    ASSERT_EQ (known.getTypes()[1].name, "Scanned Synth");

    chooser.setSelectedId (AddPluginMessage::firstMenuItemId + 1);
    runPendingMessages();
    EXPECT_TRUE (chooser.isItemEnabled (HeaderView::noneItemId));
    ASSERT_TRUE (pumpUntil ([&] { return preset.getChildWithName (ID::PLUGIN).isValid(); }));
    EXPECT_EQ (preset.getChildWithName (ID::PLUGIN)[ID::id].toString(), types[1].createIdentifierString());

    // A type that left the list is not made at all.
    known.removeType (scanned);
    runPendingMessages();
    chooser.setSelectedId (AddPluginMessage::firstMenuItemId);
    runPendingMessages();
    runPendingMessages();
    EXPECT_EQ (preset.getChildWithName (ID::PLUGIN)[ID::id].toString(), types[1].createIdentifierString());
    EXPECT_TRUE (logText().contains ("is no longer among the known plug-ins"));

    // "None" removes the plug-in and the chooser reads "Select plugin" again.
    chooser.setSelectedId (HeaderView::noneItemId);
    runPendingMessages();
    EXPECT_EQ (chooser.getSelectedId(), 0);
    EXPECT_FALSE (chooser.isItemEnabled (HeaderView::noneItemId));
    ASSERT_TRUE (pumpUntil ([&] { return ! preset.getChildWithName (ID::PLUGIN).isValid(); }));
}

TEST_F (HeaderViewTest, ShowsThePresetsOwnPluginAndItsWindowButtonAsksTheProcessor)
{
    auto preset = appPreset();
    const auto plugin = preset.getChildWithName (ID::PLUGIN);
    ASSERT_TRUE (plugin.isValid()) << "the default bank's presets host an instrument";

    auto& header = makeHeader (preset);
    ComponentSnapshot snapshot (holder(), 760, 65);
    const auto shown = processor->getKnownPlugins().getTypes()[header.getPluginChooser().getSelectedId()
                                                                  - AddPluginMessage::firstMenuItemId];
    EXPECT_EQ (shown.createIdentifierString(), plugin[ID::id].toString());
    EXPECT_TRUE (header.getPluginChooser().isItemEnabled (HeaderView::noneItemId));
    snapshot.save ("main/header-application-preset");

    enableAnalytics();
    snapshot.click (header.getPluginWindowButton());
    runPendingMessages();
    EXPECT_TRUE (tessel::test::RecordingAnalytics::get().pages().contains ("plugin_window"));
}
