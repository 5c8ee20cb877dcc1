#include "views/mapping/MovementSlider.h"

#include "platform/ThreadChecks.h"
#include "vocabulary/Identifiers.h"

namespace
{
constexpr auto pi = juce::MathConstants<float>::pi;
constexpr int tilt = 16;
constexpr int roll = 18;

juce::Slider::SliderStyle rangeStyleFor (int type, bool relative)
{
    return static_cast<juce::Slider::SliderStyle> (juce::Slider::TwoValueHorizontal + (type == tilt ? 1 : 0)
                                                   + (relative ? 2 : 0));
}

// Degrees of movement as the tooltip shows them, truncated toward zero.
int degrees (float x) { return static_cast<int> (180.0f * x - 90.0f); }
} // namespace

MovementSlider::MovementSlider (juce::ValueTree mapping, juce::UndoManager& undo)
    : state (std::move (mapping))
    , model (state)
    , undoManager (undo)
{
    const auto type = model.getType();
    relative = model.movesRelatively();

    rangeSlider.setSliderStyle (rangeStyleFor (type, relative));
    displaySlider.setSliderStyle (type == tilt ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);

    for (auto* slider : { &rangeSlider, &displaySlider })
    {
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*slider);
    }

    rangeSlider.onValueChange = [this] { rangeChanged(); };

    for (auto* slider : { &rangeSlider, &displaySlider })
        slider->setRange (0.0, 1.0, 0.001);

    rangeSlider.setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);

    displaySlider.setEnabled (false);
    displaySlider.setInterceptsMouseClicks (false, false);
    displaySlider.setLookAndFeel (&displayLookAndFeel);

    if (type == roll)
    {
        rangeSlider.setLookAndFeel (&rotaryLookAndFeel);
        displaySlider.setLookAndFeel (&rotaryLookAndFeel);
    }

    const auto display =
        model.hasDisplayValue() ? mapDisplayValue (static_cast<float> (model.getDisplayValue())) : 0.5f;
    displaySlider.setValue (static_cast<double> (juce::jlimit (0.0f, 1.0f, display)), juce::dontSendNotification);

    if (relative)
    {
        const auto centre = mapDisplayValue (Util::angleToInput (model.getCenterValue()));
        rangeSlider.setValue (static_cast<double> (centre), juce::dontSendNotification);
        displaySlider.setValue (static_cast<double> (juce::jlimit (0.0f, 1.0f, centre)), juce::dontSendNotification);
    }

    state.addListener (this);
}

MovementSlider::~MovementSlider()
{
    state.removeListener (this);
    rangeSlider.setLookAndFeel (nullptr);
    displaySlider.setLookAndFeel (nullptr);
}

void MovementSlider::resized()
{
    rangeSlider.setBounds (getLocalBounds());
    displaySlider.setBounds (getLocalBounds());
}

float MovementSlider::getCentreThumb()
{
    // Read through the value object: a two-value slider keeps its hidden centre there too.
    return static_cast<float> (static_cast<double> (rangeSlider.getValueObject().getValue()));
}

float MovementSlider::mapDisplayValue (float v) const
{
    return Util::mapDisplayValue (v, model.getPoints(), model.getCurveType());
}

float MovementSlider::getBezierParam (float target, const Curve::Points& points, Zerra::CurveType type)
{
    return Util::getBezierParam (target, points, type);
}

void MovementSlider::rangeChanged()
{
    auto points = model.getPoints();
    points.x0 = static_cast<float> (rangeSlider.getMinValue());
    points.x3 = static_cast<float> (rangeSlider.getMaxValue());

    const auto angle = Util::centreValueForThumb (getCentreThumb(), points, model.getCurveType());

    const juce::ScopedValueSetter<bool> ownWrite (writing, true);
    model.setPoints (points, &undoManager);
    model.setCenterValue (angle, &undoManager);
}

void MovementSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (tree != state)
        return;

    if (property == ID::points)
    {
        const auto points = model.getPoints();
        displaySlider.setValue (juce::jlimit ((double) points.x0, (double) points.x3, displaySlider.getValue()),
                                juce::dontSendNotification);

        const auto angle = Util::centreValueForThumb (getCentreThumb(), points, model.getCurveType());

        const juce::ScopedValueSetter<bool> ownWrite (writing, true);
        model.setCenterValue (angle, nullptr);
    }
    else if (property == ID::center_value && ! writing && relative)
    {
        // The centre set from elsewhere (an undo or redo): the thumb shows it again, so that the next
        // move of a thumb starts from the stored centre.
        rangeSlider.setValue (static_cast<double> (mapDisplayValue (Util::angleToInput (model.getCenterValue()))),
                              juce::dontSendNotification);
    }

    lastChangedProperty = property;
}

juce::String MovementSlider::getTooltip()
{
    if (! isMouseButtonDown (true))
        return "Move the white ticks to change the movement range";

    if (lastChangedProperty == ID::points)
    {
        const auto points = model.getPoints();
        return "Movement range: [" + juce::String (degrees (points.x0)) + ", " + juce::String (degrees (points.x3))
               + "]";
    }

    if (lastChangedProperty == ID::center_value)
    {
        const auto centre = model.getCenterValue();
        return "Center value: " + juce::String ((centre + pi / 2.0f) * 180.0f / pi - 90.0f, 2);
    }

    return {};
}
