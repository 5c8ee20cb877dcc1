#include "views/mapping/MovementSlider.h"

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
    , undoManager (undo)
{
    const auto type = static_cast<int> (state[ID::type]);
    relative = static_cast<bool> (state.getParent()[ID::accumulative_movements]);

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

    const auto display = state.hasProperty (ID::display_norm_t)
                             ? mapDisplayValue (static_cast<float> (state[ID::display_norm_t]))
                             : 0.5f;
    displaySlider.setValue (juce::jlimit (0.0f, 1.0f, display), juce::dontSendNotification);

    if (relative)
    {
        const auto centre = mapDisplayValue (Util::angleToInput (static_cast<float> (state[ID::center_value])));
        rangeSlider.setValue (centre, juce::dontSendNotification);
        displaySlider.setValue (juce::jlimit (0.0f, 1.0f, centre), juce::dontSendNotification);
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

Curve::Points MovementSlider::getPoints() const { return Curve::Points (state[ID::points].toString()); }

Zerra::CurveType MovementSlider::getCurveType() const
{
    // A mapping without a curve type is drawn and evaluated as a Line, as its movement view shows it.
    return static_cast<Zerra::CurveType> (static_cast<int> (state.getProperty (ID::curve_type, 1)));
}

float MovementSlider::getCentreThumb()
{
    // Read through the value object: a two-value slider keeps its hidden centre there too.
    return static_cast<float> (static_cast<double> (rangeSlider.getValueObject().getValue()));
}

float MovementSlider::mapDisplayValue (float v) const { return Util::mapDisplayValue (v, getPoints(), getCurveType()); }

float MovementSlider::getBezierParam (float target, const Curve::Points& points, Zerra::CurveType type)
{
    return Util::getBezierParam (target, points, type);
}

void MovementSlider::rangeChanged()
{
    auto points = getPoints();
    points.x0 = static_cast<float> (rangeSlider.getMinValue());
    points.x3 = static_cast<float> (rangeSlider.getMaxValue());

    const auto angle = Util::centreValueForThumb (getCentreThumb(), points, getCurveType());

    const juce::ScopedValueSetter<bool> ownWrite (writing, true);
    state.setProperty (ID::points, points.toString(), &undoManager);
    state.setProperty (ID::center_value, angle, &undoManager);
}

void MovementSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != state)
        return;

    if (property == ID::points)
    {
        const auto points = getPoints();
        displaySlider.setValue (juce::jlimit ((double) points.x0, (double) points.x3, displaySlider.getValue()),
                                juce::dontSendNotification);

        const auto angle = Util::centreValueForThumb (getCentreThumb(), points, getCurveType());

        const juce::ScopedValueSetter<bool> ownWrite (writing, true);
        state.setProperty (ID::center_value, angle, nullptr);
    }
    else if (property == ID::center_value && ! writing && relative)
    {
        // The centre set from elsewhere (an undo or redo): the thumb shows it again, so that the next
        // move of a thumb starts from the stored centre.
        rangeSlider.setValue (mapDisplayValue (Util::angleToInput (static_cast<float> (state[ID::center_value]))),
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
        const auto points = getPoints();
        return "Movement range: [" + juce::String (degrees (points.x0)) + ", " + juce::String (degrees (points.x3))
               + "]";
    }

    if (lastChangedProperty == ID::center_value)
    {
        const auto centre = static_cast<float> (state[ID::center_value]);
        return "Center value: " + juce::String ((centre + pi / 2.0f) * 180.0f / pi - 90.0f, 2);
    }

    return {};
}
