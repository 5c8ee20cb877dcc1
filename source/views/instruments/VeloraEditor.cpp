#include "views/instruments/VeloraEditor.h"

#include "look/TesselLookAndFeel.h"
#include "platform/EmbeddedResources.h"
#include "vocabulary/SynthIdentifiers.h"
#include "vocabulary/TreeHelpers.h"

#include <cmath>

namespace
{
enum class LabelStyle
{
    title,
    caption,
    buttonCaption
};

void styleLabel (juce::Label& label, LabelStyle style)
{
    label.setFont (VeloraEditor::LookAndFeel::boldFont (style == LabelStyle::title ? 16.0f : 10.0f));
    label.setJustificationType (style == LabelStyle::buttonCaption ? juce::Justification::centred
                                                                   : juce::Justification::centredTop);
    label.setBorderSize ({});
}

/** The engine selector: whole engines only. A drag lands on the nearest engine; a value written
    elsewhere (a gesture sweeping the parameter) shows the engine that plays it, its integer part. */
class EngineSelector : public juce::Slider
{
public:
    EngineSelector()
        : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
    {
    }

    /** Whole numbers from the integer part of the parameter's start to that of its end (at least the
        start), in steps of 1. */
    void setWholeNumberRange (float parameterStart, float parameterEnd)
    {
        const auto start = (double) (int) parameterStart;
        const auto end = juce::jmax (start, (double) (int) parameterEnd);

        juce::NormalisableRange<double> whole (
            start, end, [] (double from, double to, double proportion) { return from + (to - from) * proportion; },
            [] (double from, double to, double value) { return to > from ? (value - from) / (to - from) : 0.0; },
            [] (double from, double to, double value) { return juce::jlimit (from, to, std::floor (value)); });
        whole.interval = 1.0;
        setNormalisableRange (whole);
    }

    double snapValue (double attemptedValue, DragMode) override { return std::round (attemptedValue); }
};

/** The freeze button answers only over its picture: the button spans the whole Reverb area, above
    the section's title and the tops of its sliders, which keep their clicks. */
class FreezeButton : public juce::DrawableButton
{
public:
    FreezeButton()
        : juce::DrawableButton ("Freeze", juce::DrawableButton::ImageFitted)
    {
    }

    bool hitTest (int x, int y) override
    {
        const auto* image = getCurrentImage();
        return image != nullptr && image->getBoundsInParent().contains (x, y);
    }
};

std::unique_ptr<juce::Drawable> loadIcon (const char* fileName)
{
    return Util::loadSVG (EmbeddedResources::find (fileName).asText());
}

std::unique_ptr<juce::Slider> verticalSlider()
{
    return std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
}

/** Lays a slider and its caption into a cell: the caption takes the bottom 12 pixels (or less). */
void placeInCell (VeloraEditor::SliderStuff& stuff, juce::Rectangle<int> cell)
{
    stuff.caption.setBounds (cell.removeFromBottom (12));
    stuff.slider->setBounds (cell);
}

/** Splits an area from the left into cells of the given width (or what is left of it). */
void placeInRow (juce::Rectangle<int> area, int cellWidth, std::initializer_list<VeloraEditor::SliderStuff*> row)
{
    for (auto* stuff : row)
        placeInCell (*stuff, area.removeFromLeft (cellWidth));
}

const juce::StringArray modeItems { "UP", "DOWN", "UP/DOWN", "AS PLAYED" };
const juce::StringArray rangeItems { "1 OCTAVE", "2 OCTAVES", "3 OCTAVES" };
} // namespace

//==============================================================================
VeloraEditor::SliderStuff::SliderStuff (std::unique_ptr<juce::Slider> sliderToOwn, const juce::String& captionText)
    : slider (std::move (sliderToOwn))
{
    caption.setText (captionText, juce::dontSendNotification);
}

VeloraEditor::ComboBoxStuff::ComboBoxStuff (const juce::String& captionText)
{
    caption.setText (captionText, juce::dontSendNotification);
}

VeloraEditor::ButtonStuff::ButtonStuff (std::unique_ptr<juce::Button> buttonToOwn, const juce::String& captionText)
    : button (std::move (buttonToOwn))
{
    caption.setText (captionText, juce::dontSendNotification);
}

//==============================================================================
VeloraEditor::VeloraEditor (VeloraProcessor& instrument)
    : juce::AudioProcessorEditor (instrument)
    , velora (instrument)
    , background (
          []
          {
              const auto picture = EmbeddedResources::find ("BG-GRAY-plain.png");
              return picture.exists() ? juce::ImageCache::getFromMemory (picture.data, picture.size) : juce::Image();
          }())
    , engineSelector (std::make_unique<EngineSelector>())
    , harmonics (verticalSlider(), "Harmonics")
    , timbre (verticalSlider(), "Timbre")
    , morph (verticalSlider(), "Morph")
    , detune (verticalSlider(), "Detune")
    , cutoff (verticalSlider(), "Cutoff")
    , resonance (verticalSlider(), "Resonance")
    , drive (verticalSlider(), "Drive")
    , attack (verticalSlider(), "Attack")
    , decay (verticalSlider(), "Decay")
    , sustain (verticalSlider(), "Sustain")
    , release (verticalSlider(), "Release")
    , send (verticalSlider(), "Send")
    , size (verticalSlider(), "Size")
    , reverbDecay (verticalSlider(), "Decay")
    , diffusion (verticalSlider(), "Diffusion")
    , depth (verticalSlider(), "Depth")
    , speed (verticalSlider(), "Speed")
    , freeze (std::make_unique<FreezeButton>(), "Freeze")
    , status (std::make_unique<juce::TextButton>(), "Status")
    , mode ("Mode")
    , range ("Range")
    , rate (verticalSlider(), "Rate")
{
    macroOscillatorTitle.setText ("Macro Oscillator", juce::dontSendNotification);
    filterTitle.setText ("Filter", juce::dontSendNotification);
    envelopeTitle.setText ("Envelope", juce::dontSendNotification);
    reverbTitle.setText ("Reverb", juce::dontSendNotification);
    arpTitle.setText ("Arp", juce::dontSendNotification);

    sliders = { { ID::engine, &engineSelector },
                { ID::harmonics, &harmonics },
                { ID::timbre, &timbre },
                { ID::morph, &morph },
                { ID::pitch_bend, &detune },
                { ID::cutoff, &cutoff },
                { ID::resonance, &resonance },
                { ID::drive, &drive },
                { ID::modDepth, &depth },
                { ID::modSpeed, &speed },
                { ID::attack, &attack },
                { ID::decay, &decay },
                { ID::sustain, &sustain },
                { ID::release, &release },
                { ID::reverb, &send },
                { ID::size, &size },
                { ID::reverb_decay, &reverbDecay },
                { ID::diffusion, &diffusion },
                { ID::arp_rate, &rate } };
    buttons = { { ID::arp_state, &status }, { ID::freeze, &freeze } };

    setLookAndFeel (&lookAndFeel);

    setUpList (mode, ID::arp_mode, modeItems);
    setUpList (range, ID::arp_range, rangeItems);

    // Every label shows its text upper-cased; all are added in member order.
    const auto addLabel = [this] (juce::Label& label, LabelStyle style)
    {
        label.setText (label.getText().toUpperCase(), juce::dontSendNotification);
        styleLabel (label, style);
        addAndMakeVisible (label);
    };
    const auto addSection = [&] (juce::Label& title, std::initializer_list<SliderStuff*> section)
    {
        addLabel (title, LabelStyle::title);
        for (auto* stuff : section)
        {
            addAndMakeVisible (*stuff->slider);
            addLabel (stuff->caption, LabelStyle::caption);
        }
    };
    const auto addButton = [&] (ButtonStuff& stuff)
    {
        addAndMakeVisible (*stuff.button);
        addLabel (stuff.caption, LabelStyle::buttonCaption);
    };
    const auto addList = [&] (ComboBoxStuff& stuff)
    {
        addAndMakeVisible (stuff.box);
        addLabel (stuff.caption, LabelStyle::caption);
    };

    addSection (macroOscillatorTitle, { &engineSelector, &harmonics, &timbre, &morph, &detune });
    addSection (filterTitle, { &cutoff, &resonance, &drive });
    addSection (envelopeTitle, { &attack, &decay, &sustain, &release });
    addSection (reverbTitle, { &send, &size, &reverbDecay, &diffusion, &depth, &speed });
    addButton (freeze);
    addLabel (arpTitle, LabelStyle::title);
    addButton (status);
    addList (mode);
    addList (range);
    addAndMakeVisible (*rate.slider);
    addLabel (rate.caption, LabelStyle::caption);

    auto& state = velora.getParameterState();

    for (auto& [id, stuff] : sliders)
        if (auto* parameter = state.getParameter (id.toString()))
            stuff->attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, *stuff->slider, nullptr);

    for (auto& [id, stuff] : buttons)
        if (auto* parameter = state.getParameter (id.toString()))
            stuff->attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, *stuff->button, nullptr);

    status.button->setClickingTogglesState (true);
    showStatusText();
    // Also called when the attachment sets the toggle state for a change made elsewhere.
    status.button->onClick = [this] { showStatusText(); };

    auto& freezeButton = static_cast<juce::DrawableButton&> (*freeze.button);
    freezeButton.setClickingTogglesState (true);
    const auto freezeOff = loadIcon ("Freeze_off.svg");
    const auto freezeOn = loadIcon ("Freeze_on.svg");
    // The on-picture also shows while the button is on, so that a held freeze can be seen.
    freezeButton.setImages (freezeOff.get(), nullptr, freezeOn.get(), nullptr, freezeOn.get());

    if (auto* parameter = state.getParameter (ID::engine.toString()))
    {
        const auto& engineRange = parameter->getNormalisableRange();
        static_cast<EngineSelector&> (*engineSelector.slider).setWholeNumberRange (engineRange.start, engineRange.end);
    }
    engineSelector.slider->setLookAndFeel (&engineSelectLookAndFeel);

    velora.setEditorRefresh (this);

    // A click where no control takes the keyboard focus (the background, a title or caption, a
    // slider) gives it to the editor itself, which uses no key: the keys go on up to the window and
    // its main window. Otherwise the framework hands such a click's focus to the editor's first
    // control that takes it, the status button, which Return then switches. A click on the
    // background also takes the focus from a control clicked before.
    setWantsKeyboardFocus (true);

    if (background.isValid())
        setSize (background.getWidth() / 2, background.getHeight() / 2);
    else
        setSize (defaultWidth, defaultHeight);

    setResizable (false, false);
}

VeloraEditor::~VeloraEditor()
{
    // First of all, so that no parameter write triggers this refresh while it is being destroyed.
    velora.removeEditorRefresh (this);
    cancelPendingUpdate();

    engineSelector.slider->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void VeloraEditor::setUpList (ComboBoxStuff& list, const juce::Identifier& parameter, const juce::StringArray& items)
{
    list.box.addItemList (items, 1);
    list.box.setJustificationType (juce::Justification::centred);
    showListValue (list, parameter);

    list.box.onChange = [this, &list, parameter]
    {
        auto* target = velora.getParameterState().getParameter (parameter.toString());
        const auto index = list.box.getSelectedItemIndex();

        if (target == nullptr || index < 0)
            return;

        // Written to the parameter itself, as one gesture. The parameter state's tree may hold an
        // older value than the parameter (the parameters store their values themselves), and a
        // write through it of the value it holds would be lost.
        target->beginChangeGesture();
        target->setValueNotifyingHost (target->convertTo0to1 ((float) index));
        target->endChangeGesture();
    };
}

void VeloraEditor::showListValue (ComboBoxStuff& list, const juce::Identifier& parameter)
{
    // The integer part selects the item, as the arpeggiator reads the value.
    const auto index = (int) rawValue (parameter);
    list.box.setSelectedId (juce::isPositiveAndBelow (index, list.box.getNumItems()) ? index + 1 : 0,
                            juce::dontSendNotification);
}

void VeloraEditor::showStatusText() { status.button->setButtonText (status.button->getToggleState() ? "ON" : "OFF"); }

float VeloraEditor::rawValue (const juce::Identifier& parameter) const
{
    auto* raw = velora.getParameterState().getRawParameterValue (parameter.toString());
    return raw != nullptr ? raw->load() : 0.0f;
}

VeloraEditor::SliderStuff* VeloraEditor::getSlider (const juce::Identifier& parameter) const
{
    const auto found = sliders.find (parameter);
    return found != sliders.end() ? found->second : nullptr;
}

VeloraEditor::ButtonStuff* VeloraEditor::getButton (const juce::Identifier& parameter) const
{
    const auto found = buttons.find (parameter);
    return found != buttons.end() ? found->second : nullptr;
}

//==============================================================================
void VeloraEditor::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
    else
        g.fillAll (TesselLookAndFeel::white);
}

void VeloraEditor::resized()
{
    const auto width = getWidth(), height = getHeight();
    auto area = getLocalBounds();

    // Columns: margin, Arp, gap, Macro Oscillator over Envelope, gap, Filter over Reverb, margin.
    const auto margin = (int) (width * 0.022);
    area.removeFromLeft (margin);
    auto arpArea = area.removeFromLeft ((int) (width * 0.086));
    area.removeFromLeft (3 * margin - 1);
    auto middle = area.removeFromLeft ((int) (width * 0.34));
    area.removeFromLeft (3 * margin - 1);
    area.removeFromRight (margin);
    auto right = area;

    const auto upperHeight = (int) (height * 0.5);
    auto macroArea = middle.removeFromTop (upperHeight);
    auto envelopeArea = middle;
    auto filterArea = right.removeFromTop (upperHeight);
    auto reverbArea = right;

    // Arp: three rows of a control over its caption, then the rate slider.
    arpTitle.setBounds (arpArea.removeFromTop (55).reduced (10, 10));
    auto controls = arpArea.removeFromTop ((int) (0.53 * arpArea.getHeight()));
    const auto row = (int) (controls.getHeight() * (1.0 / 3.0));

    const auto placeRow = [&] (juce::Component& control, juce::Label& caption, int captionHeight)
    {
        auto cell = controls.removeFromTop (row);
        control.setBounds (cell.removeFromTop (30).reduced (11, 6));
        caption.setBounds (cell.removeFromTop (captionHeight).reduced (4, 4));
    };
    placeRow (*status.button, status.caption, 15);
    placeRow (mode.box, mode.caption, 20);
    placeRow (range.box, range.caption, 20);
    arpArea.removeFromBottom (18);
    arpArea.removeFromTop (15);
    placeInCell (rate, arpArea);

    // Macro Oscillator: the engine selector under the title, four sliders below.
    macroOscillatorTitle.setBounds (macroArea.removeFromTop (35).reduced (20, 10));
    engineSelector.slider->setBounds (macroArea.removeFromTop (20).reduced (80, 0));
    macroArea = macroArea.reduced (10, 0);
    macroArea.removeFromBottom (16);
    placeInRow (macroArea, (int) (0.25 * macroArea.getWidth()), { &harmonics, &timbre, &morph, &detune });

    filterTitle.setBounds (filterArea.removeFromTop (55).reduced (60, 10));
    filterArea = filterArea.reduced (50, 0);
    filterArea.removeFromBottom (16);
    placeInRow (filterArea, (int) (filterArea.getWidth() * (1.0 / 3.0)), { &cutoff, &resonance, &drive });

    envelopeTitle.setBounds (envelopeArea.removeFromTop (55).reduced (20, 10));
    envelopeArea = envelopeArea.reduced (10, 0);
    envelopeArea.removeFromBottom (18);
    placeInRow (envelopeArea, (int) (0.25 * envelopeArea.getWidth()), { &attack, &decay, &sustain, &release });

    // Reverb: the freeze button with its caption across the top of the whole area, under the title.
    auto freezeArea = reverbArea.withHeight (juce::jmin (70, reverbArea.getHeight()));
    freeze.caption.setBounds (freezeArea.removeFromBottom (10));
    freeze.button->setBounds (freezeArea.removeFromBottom (30));

    reverbTitle.setBounds (reverbArea.removeFromTop (55).reduced (15, 10));
    reverbArea = reverbArea.reduced (5, 0);
    reverbArea.removeFromBottom (18);
    placeInRow (reverbArea, (int) (reverbArea.getWidth() * (1.0 / 6.0)),
                { &send, &size, &reverbDecay, &diffusion, &depth, &speed });
}

void VeloraEditor::handleAsyncUpdate()
{
    for (auto& [id, stuff] : sliders)
        stuff->slider->setValue (static_cast<double> (rawValue (id)), juce::dontSendNotification);

    for (auto& [id, stuff] : buttons)
        stuff->button->setToggleState (rawValue (id) > 0.0f, juce::dontSendNotification);

    showStatusText();
    showListValue (mode, ID::arp_mode);
    showListValue (range, ID::arp_range);
}
