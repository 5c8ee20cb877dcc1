#include "views/mapping/MappingViewEmpty.h"

#include "model/NewMapping.h"
#include "model/Preset.h"
#include "views/mapping/RecolouredIcon.h"
#include "views/mapping/ViewLayout.h"
#include "vocabulary/Constants.h"
#include "vocabulary/Schema.h"
#include "vocabulary/TreeHelpers.h"
#include "vocabulary/Identifiers.h"

namespace
{
constexpr float fadeStep = 2.0f / 75.0f;
} // namespace

juce::Font MappingViewEmpty::ImageButton::LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (14.0f);
}

void MappingViewEmpty::ImageButton::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    TesselLookAndFeel::drawButtonText (g, button, white, juce::Justification::centredTop, true, true);
}

MappingViewEmpty::ImageButton::ImageButton (juce::ValueTree target, juce::UndoManager& undo, int gestureType,
                                            const juce::String& iconSvg)
    : type (gestureType)
    , node (std::move (target))
    , undoManager (undo)
{
    Util::setIconImages (iconButton, iconSvg, TesselLookAndFeel::brown, TesselLookAndFeel::white);
    iconButton.setComponentID (juce::String (type));

    const auto name = Helpers::DefaultViewTypes.find (type);
    const auto text = name != Helpers::DefaultViewTypes.end() ? name->second : juce::String();
    textButton.setButtonText (text);

    const auto tooltip = "Create a new " + text + " function for this preset";
    setTooltip (tooltip);
    iconButton.setTooltip (tooltip);
    textButton.setTooltip (tooltip);

    for (auto* button : { static_cast<juce::Button*> (&iconButton), static_cast<juce::Button*> (&textButton) })
    {
        button->onClick = [this] { addFunction(); };
        button->setLookAndFeel (&lookAndFeel);
        button->addMouseListener (this, true);
        addAndMakeVisible (button);
    }
}

MappingViewEmpty::ImageButton::~ImageButton()
{
    iconButton.setLookAndFeel (nullptr);
    textButton.setLookAndFeel (nullptr);
}

void MappingViewEmpty::ImageButton::addFunction()
{
    // The node may have filled up meanwhile (another view, a ring); a full node takes no function.
    const auto limit = node.hasType (ID::QUINTOR) ? 6 : Schema::maxMappingsPerPreset;

    if ((int) Util::getChildrenWithType (node, ID::MAPPING).size() >= limit)
        return;

    node.appendChild (Helpers::createNewMapping (type), &undoManager);
}

void MappingViewEmpty::ImageButton::mouseEnter (const juce::MouseEvent&) { iconButton.setState (juce::Button::buttonOver); }

void MappingViewEmpty::ImageButton::mouseExit (const juce::MouseEvent&)
{
    if (! isMouseOver (true))
        iconButton.setState (juce::Button::buttonNormal);
}

void MappingViewEmpty::ImageButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        iconButton.triggerClick();
}

void MappingViewEmpty::ImageButton::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto topHeight = juce::jmin ((int) (h * 2.0 / 3.0), h);
    auto iconArea = juce::Rectangle<int> (0, 0, w, topHeight).reduced ((int) (w * 0.35), 0);
    const auto bottomHeight = h - topHeight;
    iconButton.setBounds (Layout::centredSquare (iconArea).translated (0, (int) (0.1 * bottomHeight)));
    textButton.setBounds (0, topHeight, w, bottomHeight);
}

//==============================================================================
void MappingViewEmpty::Overlay::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto half = (int) (h * 0.5);
    g.fillAll (TesselLookAndFeel::functionBox);

    if (auto* look = dynamic_cast<TesselLookAndFeel*> (&getLookAndFeel()))
    {
        g.setColour (isMouseOver (false) ? TesselLookAndFeel::lightgrey : TesselLookAndFeel::white);
        g.setFont (juce::Font (16.0f));
        g.drawText ("Add Function", juce::Rectangle<int> (2, h - half + 2, juce::jmax (0, w - 4), juce::jmax (0, half - 4)),
                    juce::Justification::centredTop, true);
        g.setFont (look->boldFont.withHeight (20.0f));
        g.drawText ("+", juce::Rectangle<int> (2, 2, juce::jmax (0, w - 4), juce::jmax (0, juce::jmin (half, h - half) - 4)),
                    juce::Justification::centredBottom, true);
    }
}

//==============================================================================
MappingViewEmpty::MappingViewEmpty (const juce::ValueTree& node, juce::UndoManager& undoManager)
{
    for (const auto& [type, icon] : action_icons)
        addAndMakeVisible (typeButtons.add (new ImageButton (node, undoManager, type, icon)));

    addAndMakeVisible (overlay);
    addMouseListener (this, true);
}

MappingViewEmpty::~MappingViewEmpty()
{
    removeMouseListener (this);
    stopTimer();
}

void MappingViewEmpty::mouseEnter (const juce::MouseEvent& e)
{
    if (overlay.isVisible() && ! isTimerRunning())
    {
        stillTicks = 0;
        lastMousePosition = e.getEventRelativeTo (this).getPosition();
        startTimer (4);
    }
}

void MappingViewEmpty::mouseExit (const juce::MouseEvent&)
{
    if (! isMouseOver (true))
    {
        fading = true;
        startTimer (4);
    }
}

void MappingViewEmpty::timerCallback()
{
    const auto previous = lastMousePosition;
    lastMousePosition = getLocalPoint (nullptr, juce::Desktop::getMousePosition());

    if (fading)
    {
        const auto alpha = overlay.getAlpha();

        if (isMouseOver (true))
        {
            overlay.setAlpha (alpha - fadeStep);

            if (overlay.getAlpha() <= 0.0f)
            {
                fading = false;
                stopTimer();
            }
        }
        else
        {
            overlay.setAlpha (alpha + fadeStep);

            if (overlay.getAlpha() >= 1.0f)
            {
                fading = false;
                stopTimer();
            }
        }

        overlay.setVisible (overlay.getAlpha() > 0.0f);
        repaint();
        return;
    }

    const auto distance = (int) previous.getDistanceFrom (lastMousePosition);

    if (distance != 0)
    {
        stillTicks = 0;
    }
    else if (stillTicks++ >= 7)
    {
        fading = true;
    }
}

void MappingViewEmpty::resized()
{
    const auto square = Layout::centredSquare (getLocalBounds());
    const auto e = juce::jmax (0, square.getHeight() - 60);
    const auto row1Height = (int) (e * 0.5);
    auto row1 = juce::Rectangle<int> (square.getX(), square.getY() + 30, square.getWidth(), row1Height);
    auto row2 = juce::Rectangle<int> (square.getX(), row1.getBottom(), square.getWidth(), e - row1Height);
    const auto column = (int) (square.getWidth() / 3);

    for (auto* button : typeButtons)
    {
        if (row1.getWidth() >= column && column > 0)
            button->setBounds (row1.removeFromLeft (column));
        else
            button->setBounds (row2.removeFromLeft (juce::jmin (column, row2.getWidth())));
    }

    overlay.setBounds (square);
}

void MappingViewEmpty::paint (juce::Graphics& g)
{
    const auto square = Layout::centredSquare (getLocalBounds());
    g.setColour (TesselLookAndFeel::functionBox);
    g.fillRect (square);

    g.setColour (TesselLookAndFeel::white);
    g.drawText ("Add Function +", juce::Rectangle<int> (square.getX() + 10, square.getY(), juce::jmax (0, square.getWidth() - 20),
                                                        juce::jmin (30, square.getHeight())),
                juce::Justification::centredLeft, true);

    g.setColour (TesselLookAndFeel::presetView);

    for (auto* child : getChildren())
        g.drawRect (child->getBounds(), 1);
}
