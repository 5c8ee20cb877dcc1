#include "instruments/VeloraProcessor.h"
#include "look/TesselLookAndFeel.h"
#include "views/instruments/InstrumentEditorRegistration.h"
#include "views/instruments/VeloraEditor.h"
#include "vocabulary/SynthIdentifiers.h"

#include "ComponentSnapshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::test;

namespace
{
/** A synthesizer with its editor opened as the host opens it, shown in a window when there is a
    display, with the application's look-and-feel as the default one. */
struct VeloraEditorTest : ::testing::Test
{
    VeloraEditorTest()
    {
        registerInstrumentEditors();
        editor.reset (velora.createEditorIfNeeded());
        view = dynamic_cast<VeloraEditor*> (editor.get());
    }

    ~VeloraEditorTest() override
    {
        snapshot.reset();
        editor.reset();
    }

    void show()
    {
        ASSERT_NE (view, nullptr);
        snapshot = std::make_unique<ComponentSnapshot> (*view, view->getWidth(), view->getHeight());
    }

    juce::RangedAudioParameter& parameter (const juce::Identifier& id)
    {
        auto* found = velora.getParameterState().getParameter (id.toString());
        EXPECT_NE (found, nullptr) << id.toString();
        return *found;
    }

    float raw (const juce::Identifier& id)
    {
        return velora.getParameterState().getRawParameterValue (id.toString())->load();
    }

    /** Writes a parameter as a ring gesture does: one gesture on the message thread. */
    void writeAsGesture (const juce::Identifier& id, float plainValue)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        p.endChangeGesture();
    }

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    VeloraProcessor velora { VeloraProcessor::getPluginDescription() };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    VeloraEditor* view = nullptr;
    std::unique_ptr<ComponentSnapshot> snapshot;
};

struct Cell
{
    juce::Identifier parameter;
    const char* caption;
    juce::Rectangle<int> bounds;
};

// Every slider's cell at 920 x 485; the caption takes the bottom 12 pixels, the slider the rest.
const std::vector<Cell> sliderCells {
    { ID::arp_rate, "RATE", { 20, 297, 79, 170 } },       { ID::harmonics, "HARMONICS", { 168, 55, 73, 171 } },
    { ID::timbre, "TIMBRE", { 241, 55, 73, 171 } },       { ID::morph, "MORPH", { 314, 55, 73, 171 } },
    { ID::pitch_bend, "DETUNE", { 387, 55, 73, 171 } },   { ID::cutoff, "CUTOFF", { 579, 55, 90, 171 } },
    { ID::resonance, "RESONANCE", { 669, 55, 90, 171 } }, { ID::drive, "DRIVE", { 759, 55, 90, 171 } },
    { ID::attack, "ATTACK", { 168, 297, 73, 170 } },      { ID::decay, "DECAY", { 241, 297, 73, 170 } },
    { ID::sustain, "SUSTAIN", { 314, 297, 73, 170 } },    { ID::release, "RELEASE", { 387, 297, 73, 170 } },
    { ID::reverb, "SEND", { 534, 297, 60, 170 } },        { ID::size, "SIZE", { 594, 297, 60, 170 } },
    { ID::reverb_decay, "DECAY", { 654, 297, 60, 170 } }, { ID::diffusion, "DIFFUSION", { 714, 297, 60, 170 } },
    { ID::modDepth, "DEPTH", { 774, 297, 60, 170 } },     { ID::modSpeed, "SPEED", { 834, 297, 60, 170 } },
};

struct SliderRange
{
    juce::Identifier parameter;
    float minimum, maximum, defaultValue;
};

// The sliders' ends and defaults as the parameters define them; the engine selector ends at the last
// whole engine. Values are on the parameters' 0.01 grid counted from their start.
const std::vector<SliderRange> sliderRanges {
    { ID::engine, 0.0f, 5.0f, 0.0f },          { ID::harmonics, 0.0f, 1.0f, 0.5f },
    { ID::timbre, 0.0f, 1.0f, 0.5f },          { ID::morph, 0.0f, 1.0f, 0.5f },
    { ID::pitch_bend, -48.0f, 48.0f, 0.0f },   { ID::cutoff, 0.0f, 1.0f, 0.5f },
    { ID::resonance, 0.0f, 1.0f, 0.5f },       { ID::drive, 0.0f, 1.0f, 0.5f },
    { ID::attack, 0.01f, 1.0f, 0.1f },         { ID::decay, 0.01f, 1.0f, 0.1f },
    { ID::sustain, 0.0f, 1.0f, 1.0f },         { ID::release, 0.01f, 2.0f, 0.1f },
    { ID::reverb, 0.0f, 1.0f, 0.0f },          { ID::size, 0.0025f, 4.0f, 2.0025f },
    { ID::reverb_decay, 0.1f, 0.9999f, 0.2f }, { ID::diffusion, 0.0f, 1.0f, 1.0f },
    { ID::modDepth, 0.0f, 1.0f, 0.0f },        { ID::modSpeed, 0.01f, 10.0f, 1.0f },
    { ID::arp_rate, 0.0f, 1.0f, 0.1f },
};

int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            count += std::abs (pixel.getRed() - colour.getRed()) < 12
                     && std::abs (pixel.getGreen() - colour.getGreen()) < 12
                     && std::abs (pixel.getBlue() - colour.getBlue()) < 12;
        }

    return count;
}
} // namespace

TEST_F (VeloraEditorTest, OpensAtItsFixedSizeWithEveryControlAtItsPlace)
{
    ASSERT_NE (view, nullptr) << "the registered editor, not the generic one";
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 920, 485));
    EXPECT_FALSE (view->isResizable());

    auto& status = *view->getButton (ID::arp_state);
    auto& freeze = *view->getButton (ID::freeze);
    auto& mode = view->getModeList();
    auto& range = view->getRangeList();
    const auto titles = view->getTitles();

    const std::vector<std::tuple<const char*, juce::Component*, juce::Rectangle<int>>> fixed {
        { "Macro Oscillator title", titles[0], { 178, 10, 272, 15 } },
        { "Filter title", titles[1], { 589, 10, 251, 35 } },
        { "Envelope title", titles[2], { 178, 252, 272, 35 } },
        { "Reverb title", titles[3], { 544, 252, 341, 35 } },
        { "Arp title", titles[4], { 30, 10, 59, 35 } },
        { "Status button", status.button.get(), { 31, 61, 57, 18 } },
        { "Status caption", &status.caption, { 24, 89, 71, 7 } },
        { "Mode list", &mode.box, { 31, 136, 57, 18 } },
        { "Mode caption", &mode.caption, { 24, 164, 71, 12 } },
        { "Range list", &range.box, { 31, 211, 57, 18 } },
        { "Range caption", &range.caption, { 24, 239, 71, 12 } },
        { "Engine selector", view->getSlider (ID::engine)->slider.get(), { 238, 35, 152, 20 } },
        { "Freeze button", freeze.button.get(), { 529, 272, 371, 30 } },
        { "Freeze caption", &freeze.caption, { 529, 302, 371, 10 } },
    };

    for (const auto& [name, component, bounds] : fixed)
    {
        EXPECT_EQ (component->getBounds(), bounds) << name;
        EXPECT_TRUE (component->isVisible()) << name;
    }

    for (const auto& cell : sliderCells)
    {
        auto* stuff = view->getSlider (cell.parameter);
        ASSERT_NE (stuff, nullptr) << cell.parameter.toString();
        EXPECT_EQ (stuff->slider->getBounds(), cell.bounds.withTrimmedBottom (12)) << cell.parameter.toString();
        EXPECT_EQ (stuff->caption.getBounds(), cell.bounds.withTop (cell.bounds.getBottom() - 12)) << cell.caption;
        EXPECT_EQ (stuff->caption.getText(), cell.caption);
        EXPECT_EQ (stuff->slider->getSliderStyle(), juce::Slider::LinearVertical) << cell.caption;
        EXPECT_EQ (stuff->slider->getTextBoxPosition(), juce::Slider::NoTextBox) << cell.caption;
    }

    const std::vector<std::pair<juce::Label*, const char*>> texts {
        { titles[0], "MACRO OSCILLATOR" }, { titles[1], "FILTER" },   { titles[2], "ENVELOPE" },
        { titles[3], "REVERB" },           { titles[4], "ARP" },      { &status.caption, "STATUS" },
        { &freeze.caption, "FREEZE" },     { &mode.caption, "MODE" }, { &range.caption, "RANGE" },
    };

    for (const auto& [label, text] : texts)
    {
        EXPECT_EQ (label->getText(), text);
        // No system font of another name stands in: every text is the embedded bold typeface.
        EXPECT_EQ (label->getFont().getTypefacePtr().get(), TesselLookAndFeel::getTypefaceBold().get()) << text;
    }

    EXPECT_EQ (titles[0]->getFont().getHeight(), 16.0f);
    EXPECT_EQ (mode.caption.getFont().getHeight(), 10.0f);
    EXPECT_TRUE (view->getSlider (ID::engine)->caption.getBounds().isEmpty()) << "the engine selector shows no caption";
    EXPECT_EQ (mode.box.getText(), "UP");
    EXPECT_EQ (range.box.getText(), "2 OCTAVES");
    EXPECT_EQ (status.button->getButtonText(), "OFF");
}

TEST_F (VeloraEditorTest, MovingEachSliderWritesItsParameter)
{
    show();

    for (const auto& r : sliderRanges)
    {
        auto& slider = *view->getSlider (r.parameter)->slider;
        const auto w = slider.getWidth(), h = slider.getHeight();
        const auto horizontal = slider.isHorizontal();
        // The ends of the track (the very edge pixels lie beyond the thumb's travel), then the middle.
        const auto top = horizontal ? juce::Point<int> (w - 1, h / 2) : juce::Point<int> (w / 2, 0);
        const auto bottom = horizontal ? juce::Point<int> (0, h / 2) : juce::Point<int> (w / 2, h - 1);
        const auto middle = juce::Point<int> (w / 2, h / 2);
        const auto name = r.parameter.toString();

        snapshot->click (slider, top);
        EXPECT_NEAR (raw (r.parameter), r.maximum, 1.0e-4f) << name;
        snapshot->click (slider, bottom);
        EXPECT_NEAR (raw (r.parameter), r.minimum, 1.0e-4f) << name;

        // A double click returns the slider to its parameter's default.
        snapshot->click (slider, middle);
        snapshot->click (slider, middle);
        EXPECT_NEAR (raw (r.parameter), r.defaultValue, 1.0e-4f) << name;
    }
}

TEST_F (VeloraEditorTest, EngineSelectorStopsOnWholeEngines)
{
    show();
    auto& selector = *view->getSlider (ID::engine)->slider;
    EXPECT_EQ (selector.getMinimum(), 0.0);
    EXPECT_EQ (selector.getMaximum(), 5.0);

    // A little to either side of an engine's place on the line still picks that engine. (Clicks
    // on neighbouring engines lie far enough apart not to count as double clicks.)
    for (const auto offset : { -3, 0, 3 })
        for (int engine = 0; engine <= 5; ++engine)
        {
            const auto x =
                juce::jlimit (0, selector.getWidth() - 1, (int) selector.getPositionOfValue (engine) + offset);
            snapshot->click (selector, juce::Point<int> (x, 10));
            EXPECT_EQ (raw (ID::engine), (float) engine) << "engine " << engine << ", offset " << offset;
        }
}

TEST_F (VeloraEditorTest, ButtonsAndListsWriteTheirParameters)
{
    show();
    auto& status = *view->getButton (ID::arp_state)->button;
    auto& freeze = *view->getButton (ID::freeze)->button;

    snapshot->click (status);
    EXPECT_EQ (raw (ID::arp_state), 1.0f);
    EXPECT_EQ (status.getButtonText(), "ON");
    snapshot->moveMouseAway();
    EXPECT_EQ (snapshot->capture().getPixelAt (status.getX() + 2, status.getY() + 2), TesselLookAndFeel::brown)
        << "on-colour";

    snapshot->pump (450);
    snapshot->click (status);
    EXPECT_EQ (raw (ID::arp_state), 0.0f);
    EXPECT_EQ (status.getButtonText(), "OFF");
    snapshot->moveMouseAway();
    EXPECT_EQ (snapshot->capture().getPixelAt (status.getX() + 2, status.getY() + 2), TesselLookAndFeel::lightergrey);

    // The freeze picture takes the clicks; the rest of its strip leaves them to what lies below.
    snapshot->click (freeze);
    EXPECT_EQ (raw (ID::freeze), 1.0f);
    snapshot->click (freeze, juce::Point<int> (20, 15));
    EXPECT_EQ (raw (ID::freeze), 1.0f) << "a click beside the picture";

    struct Choice
    {
        VeloraEditor::ComboBoxStuff& list;
        const char* item;
        juce::Identifier parameter;
        float value;
    };

    const Choice choices[] {
        { view->getModeList(), "UP/DOWN", ID::arp_mode, 2.0f },
        { view->getModeList(), "AS PLAYED", ID::arp_mode, 3.0f },
        { view->getModeList(), "UP", ID::arp_mode, 0.0f },
        { view->getRangeList(), "3 OCTAVES", ID::arp_range, 2.0f },
        { view->getRangeList(), "1 OCTAVE", ID::arp_range, 0.0f },
    };

    for (const auto& c : choices)
    {
        // What the list's pop-up menu does with the item chosen.
        int id = 0;
        for (int i = 0; i < c.list.box.getNumItems(); ++i)
            if (c.list.box.getItemText (i) == c.item)
                id = c.list.box.getItemId (i);

        ASSERT_NE (id, 0) << c.item;
        c.list.box.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (raw (c.parameter), c.value) << c.item;
    }
}

TEST_F (VeloraEditorTest, ListChoiceReachesItsParameterAfterAGestureChangedIt)
{
    // The parameter state's tree keeps the value a list once wrote into it: the parameters store
    // their values themselves, so the state never learns of later writes. Choosing that item
    // again, after a gesture moved the parameter elsewhere, must still reach the parameter.
    auto& mode = view->getModeList().box;
    mode.setSelectedId (3, juce::sendNotificationSync); // "UP/DOWN", as the pop-up menu chooses it
    ASSERT_EQ (raw (ID::arp_mode), 2.0f);
    runPendingMessages();

    writeAsGesture (ID::arp_mode, 0.0f);
    ASSERT_TRUE (pumpUntil ([&mode] { return mode.getText() == "UP"; }, 1000));

    mode.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (raw (ID::arp_mode), 2.0f);
}

TEST_F (VeloraEditorTest, ParametersWrittenElsewhereMoveTheirControls)
{
    show();

    struct Case
    {
        juce::Identifier parameter;
        float value;
        std::function<bool (VeloraEditor&)> shown;
        const char* what;
    };

    const auto slider = [] (const juce::Identifier& id, double value) {
        return [id, value] (VeloraEditor& e)
        { return std::abs (e.getSlider (id)->slider->getValue() - value) < 1.0e-4; };
    };

    const Case cases[] {
        { ID::harmonics, 0.8f, slider (ID::harmonics, 0.8), "a slider" },
        { ID::pitch_bend, -12.0f, slider (ID::pitch_bend, -12.0), "detune" },
        { ID::arp_rate, 0.33f, slider (ID::arp_rate, 0.33), "rate" },
        { ID::engine, 2.7f, slider (ID::engine, 2.0), "the engine that plays, not the nearest one" },
        { ID::engine, 5.99f, slider (ID::engine, 5.0), "the last engine" },
        { ID::arp_state, 1.0f,
          [] (VeloraEditor& e)
          {
              return e.getButton (ID::arp_state)->button->getToggleState()
                     && e.getButton (ID::arp_state)->button->getButtonText() == "ON";
          },
          "status on" },
        { ID::arp_state, 0.0f,
          [] (VeloraEditor& e) { return e.getButton (ID::arp_state)->button->getButtonText() == "OFF"; },
          "status off" },
        { ID::freeze, 1.0f, [] (VeloraEditor& e) { return e.getButton (ID::freeze)->button->getToggleState(); },
          "freeze held" },
        { ID::arp_mode, 1.5f, [] (VeloraEditor& e) { return e.getModeList().box.getText() == "DOWN"; },
          "a mode between two items shows the one that plays" },
        { ID::arp_mode, 3.0f, [] (VeloraEditor& e) { return e.getModeList().box.getText() == "AS PLAYED"; }, "mode" },
        { ID::arp_range, 2.0f, [] (VeloraEditor& e) { return e.getRangeList().box.getText() == "3 OCTAVES"; },
          "range" },
    };

    for (const auto& c : cases)
    {
        writeAsGesture (c.parameter, c.value);
        EXPECT_TRUE (pumpUntil ([&] { return c.shown (*view); }, 1000)) << c.what;
    }

    // The freeze button shows its on-picture while freeze is held.
    snapshot->moveMouseAway();
    const auto freezeArea = view->getButton (ID::freeze)->button->getBounds();
    EXPECT_GT (countPixelsNear (snapshot->capture(), freezeArea, TesselLookAndFeel::brown), 100);
    writeAsGesture (ID::freeze, 0.0f);
    runPendingMessages();
    EXPECT_EQ (countPixelsNear (snapshot->capture(), freezeArea, TesselLookAndFeel::brown), 0);
}

TEST_F (VeloraEditorTest, RestoredSoundMovesEveryControl)
{
    VeloraProcessor other { VeloraProcessor::getPluginDescription() };
    const auto set = [&other] (const juce::Identifier& id, float value)
    {
        auto* p = other.getParameterState().getParameter (id.toString());
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set (ID::cutoff, 0.2f);
    set (ID::arp_state, 1.0f);
    set (ID::arp_mode, 2.0f);
    set (ID::arp_range, 0.0f);
    set (ID::engine, 4.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    velora.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_TRUE (pumpUntil ([this] { return view->getModeList().box.getText() == "UP/DOWN"; }, 1000));
    EXPECT_NEAR (view->getSlider (ID::cutoff)->slider->getValue(), 0.2, 1.0e-4);
    EXPECT_EQ (view->getSlider (ID::engine)->slider->getValue(), 4.0);
    EXPECT_EQ (view->getButton (ID::arp_state)->button->getButtonText(), "ON");
    EXPECT_EQ (view->getRangeList().box.getText(), "1 OCTAVE");
}

TEST_F (VeloraEditorTest, ParameterWritesAfterTheEditorClosedReachNoEditor)
{
    editor.reset();
    view = nullptr;
    writeAsGesture (ID::harmonics, 0.25f);
    runPendingMessages();
    EXPECT_EQ (raw (ID::harmonics), 0.25f);
    EXPECT_EQ (velora.getActiveEditor(), nullptr);
}

TEST_F (VeloraEditorTest, SnapshotsOfTheDefaultSoundAndOfAHeldArpeggioWithFreeze)
{
    show();
    snapshot->moveMouseAway();
    const auto plain = snapshot->save ("instruments/velora-editor-default");
    EXPECT_TRUE (plain.existsAsFile());

    // The picture fills the editor. (Scaled to half size with its proportions kept, it falls short
    // of the edges by a fraction of a pixel, so the outermost rows and columns are only partly covered.)
    const auto image = snapshot->capture();
    for (const auto& point : { juce::Point<int> (1, 1), juce::Point<int> (918, 1), juce::Point<int> (1, 483),
                               juce::Point<int> (918, 483), juce::Point<int> (460, 242) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getAlpha(), 255) << point.toString();

    writeAsGesture (ID::arp_state, 1.0f);
    writeAsGesture (ID::freeze, 1.0f);
    writeAsGesture (ID::arp_mode, 2.0f);
    writeAsGesture (ID::arp_range, 2.0f);
    writeAsGesture (ID::engine, 3.0f);
    writeAsGesture (ID::reverb, 0.6f);
    ASSERT_TRUE (pumpUntil ([this] { return view->getModeList().box.getText() == "UP/DOWN"; }, 1000));
    EXPECT_TRUE (snapshot->save ("instruments/velora-editor-arp-freeze").existsAsFile());
}
