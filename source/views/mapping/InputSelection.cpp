#include "views/mapping/InputSelection.h"

#include "look/TesselLookAndFeel.h"
#include "views/mapping/RecolouredIcon.h"
#include "vocabulary/Constants.h"

namespace
{
void setTypeImages (juce::DrawableButton& button, int type)
{
    const auto icon = action_icons.find (type);
    Util::setIconImages (button, icon != action_icons.end() ? icon->second : juce::String(), TesselLookAndFeel::brown,
                         TesselLookAndFeel::white);
}
} // namespace

InputSelection::InputSelection (int type)
{
    setTypeImages (currentButton, type);
    currentButton.setComponentID (juce::String (type));

    for (const auto& [code, icon] : action_icons)
    {
        if (code == type)
            continue;

        auto* button = otherButtons.add (new juce::DrawableButton (juce::String(), juce::DrawableButton::ImageFitted));
        setTypeImages (*button, code);
        button->setComponentID (juce::String (code));
        button->onClick = [this, code = code]
        {
            if (onTypeSelected)
                onTypeSelected (code);
        };
        const auto name = action_names.find (code);
        button->setTooltip (name != action_names.end() ? juce::String (name->second) : juce::String());
    }

    addAndMakeVisible (currentButton);

    for (auto* button : otherButtons)
        addChildComponent (button);

    currentButton.onClick = [this] { setExpanded (! isExpanded()); };
}

InputSelection::~InputSelection()
{
    if (listeningToClicksElsewhere)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

bool InputSelection::isExpanded() const
{
    for (auto* button : otherButtons)
        if (button->isVisible())
            return true;

    return false;
}

void InputSelection::setExpanded (bool expanded)
{
    for (auto* button : otherButtons)
        button->setVisible (expanded);

    // A click anywhere else folds an unfolded selection. Registering with the desktop asks the X
    // server where the mouse is, which is too dear to do for every selector a grid builds.
    if (expanded != listeningToClicksElsewhere)
    {
        listeningToClicksElsewhere = expanded;

        if (expanded)
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        else
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    repaint();

    if (onExpandedChanged)
        onExpandedChanged (expanded);
}

void InputSelection::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &currentButton || otherButtons.contains (dynamic_cast<juce::DrawableButton*> (e.eventComponent)))
        return;

    setExpanded (false);
}

void InputSelection::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto n = otherButtons.size();
    const auto gap = n > 0 ? (h - w * (n + 1)) / n : 0;

    currentButton.setBounds (4, 4, juce::jmax (w - 8, 0), juce::jmax (juce::jmin (w, h) - 8, 0));

    auto y = juce::jmin (w, h);
    auto remaining = h - y;

    for (auto* button : otherButtons)
    {
        const auto g = juce::jmin (gap, remaining);
        remaining -= g;
        const auto s = juce::jmin (remaining, w);
        remaining -= s;
        button->setBounds (4, y + g + 4, juce::jmax (w - 8, 0), juce::jmax (s - 8, 0));
        y += g + s;
    }
}

juce::String InputSelection::getTooltip()
{
    return currentButton.isMouseOver (true) ? currentButton.getTooltip() : juce::String();
}

void InputSelection::setTooltip (const juce::String& text) { currentButton.setTooltip (text); }
