#include "views/mapping/MappingView.h"

#include "views/mapping/ViewLayout.h"
#include "vocabulary/Identifiers.h"

MappingView::MappingView (juce::ValueTree mapping, juce::UndoManager& undo,
                          const std::optional<juce::StringArray>& parameterNames)
    : ViewBase (std::move (mapping), undo, parameterNames)
    , movementSlider (state, undo)
{
    curve.type = state.hasProperty (ID::curve_type) ? model.getCurveType() : Zerra::CurveType::line;

    for (auto* control : std::initializer_list<juce::Component*> { &movementSlider, &curve, &curveButton,
                                                                    &curveTypeSelector, &auxMidiSelection })
        addAndMakeVisible (control);

    curve.onChange = [this] { model.setPoints (curve.points, &undoManager); };

    loadPoints();

    const auto curveVisible = model.isCurveViewVisible();
    curve.setVisible (curveVisible);
    movementSlider.setVisible (! curveVisible);

    directionButton.onClick = [this] { invertCurve(); };

    curveTypeSelector.addItem ("Linear", 1);
    curveTypeSelector.addItem ("Quadratic", 3);
    curveTypeSelector.addItem ("Cubic", 2);
    curveTypeSelector.setSelectedId (static_cast<int> (state[ID::curve_type]), juce::dontSendNotification);
    curveTypeSelector.onChange = [this]
    {
        if (const auto id = curveTypeSelector.getSelectedId(); id != 0)
            model.setCurveType (static_cast<Zerra::CurveType> (id), &undoManager);
    };
    curveTypeSelector.setTooltip ("Choose the type of input/output mapping");
    curveTypeSelector.setLookAndFeel (&buttonRowLookAndFeel);
    curveTypeSelector.setVisible (curveVisible);

    displayMuted (isSilenced());
    state.addListener (this);
}

MappingView::~MappingView()
{
    state.removeListener (this);
    curveTypeSelector.setLookAndFeel (nullptr);
}

void MappingView::loadPoints()
{
    const auto points = model.getPoints();
    movementSlider.rangeSlider.setMinAndMaxValues (static_cast<double> (points.x0), static_cast<double> (points.x3),
                                                   juce::dontSendNotification);
    curve.points = points;
    Util::applyLoadShapeRule (curve.points, curve.type);
    curve.constrainPoints();
    curve.repaint();
}

void MappingView::invertCurve()
{
    auto p = model.getPoints();
    const auto sum = p.y0 + p.y3;
    p = Curve::Points (p.x0, p.y3, p.x1, sum - p.y1, p.x2, sum - p.y2, p.x3, p.y0);
    model.setPoints (p, &undoManager);
}

std::vector<juce::Component*> MappingView::getMutedControls()
{
    return { &movementSlider, &curve, &curveButton, &directionButton };
}

void MappingView::curveTypeChanged (int type)
{
    curve.type = static_cast<Zerra::CurveType> (type);
    auto& p = curve.points;

    switch (type)
    {
        case 1:
        {
            const auto mid = juce::Point<float> ((p.x0 + p.x3) * 0.5f, (p.y0 + p.y3) * 0.5f);
            p.x1 = p.x2 = mid.x;
            p.y1 = p.y2 = mid.y;
            break;
        }
        case 3:
            p.x2 = p.x1;
            p.y2 = p.y1;
            break;
        case 2:
        {
            const auto middle = (p.y0 + p.y3) * 0.5f;
            p.x1 = p.x0;
            p.y1 = middle + 0.5f;
            p.x2 = p.x3;
            p.y2 = middle - 0.5f;
            break;
        }
        default:
            break;
    }

    curve.repaint();
    curveTypeSelector.setSelectedId (type, juce::dontSendNotification);

    // Undo and redo bring back the points that went with the type; rewriting them here would replace
    // a shaped curve by the type's starting shape.
    if (! undoManager.isPerformingUndoRedo())
        model.setPoints (curve.points, &undoManager);
}

void MappingView::functionPropertyChanged (const juce::Identifier& property)
{
    if (property == ID::points)
    {
        const auto points = model.getPoints();
        curve.points = points;
        Util::applyLoadShapeRule (curve.points, curve.type);
        curve.constrainPoints();
        curve.repaint();
        movementSlider.rangeSlider.setMinAndMaxValues (static_cast<double> (points.x0), static_cast<double> (points.x3),
                                                       juce::dontSendNotification);
        updateInvertIcon (directionButton);
    }
    else if (property == ID::curve_view_visible)
    {
        const auto visible = model.isCurveViewVisible();
        curveTypeSelector.setVisible (visible);
        curve.setVisible (visible);
        movementSlider.setVisible (! visible);
        curveButton.setToggleState (visible, juce::dontSendNotification);
        resized();
        repaint();
    }
    else if (property == ID::curve_type)
    {
        curveTypeChanged (static_cast<int> (state[ID::curve_type]));
    }
}

void MappingView::handleAsyncUpdate()
{
    const auto v = static_cast<float> (model.getDisplayValue());
    curve.displayValue = v;
    curve.repaint();

    const auto position = movementSlider.mapDisplayValue (v);
    movementSlider.displaySlider.setValue (juce::jlimit (0.0, 1.0, (double) position), juce::dontSendNotification);
}

void MappingView::resized()
{
    auto [bottom, rest] = layOutStrips (bottomRow ({}, { &curveButton, &directionButton }));
    curveTypeSelector.setBounds (bottom.removeFromLeft (juce::jmin (100, bottom.getWidth())));

    const auto middle = Layout::centredSquare (rest);
    curve.setBounds (middle.reduced (4));
    movementSlider.setBounds (model.getType() == 18 ? middle.reduced (19) : middle.reduced (4));

    updateInvertIcon (directionButton);
}
