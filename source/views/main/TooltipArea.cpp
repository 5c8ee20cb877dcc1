#include "views/main/TooltipArea.h"

#include "look/TesselLookAndFeel.h"
#include "views/main/Icons.h"

namespace
{
/** The tip of the component, or of its nearest ancestor that is a tooltip client when it has none. */
juce::String tipOf (juce::Component& component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (auto tip = client->getTooltip(); tip.isNotEmpty())
            return tip;

    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* client = dynamic_cast<juce::TooltipClient*> (parent))
            return client->getTooltip();

    return {};
}
} // namespace

TooltipArea::TooltipArea (Clock clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : [] { return juce::Time::getApproximateMillisecondCounter(); })
    , icon (Icons::load ("information-01.svg", juce::Colours::white))
{
}

void TooltipArea::timerCallback()
{
    const auto now = clock();
    auto mouseSource = juce::Desktop::getInstance().getMainMouseSource();
    auto* component = mouseSource.isTouch() ? nullptr : mouseSource.getComponentUnderMouse();
    const auto noComponent = component == nullptr;
    juce::String newTip;

    if (component != nullptr)
    {
        // The mouse over another window (a plug-in's, a pop-up) leaves the strip as it is.
        if (getParentComponent() != nullptr && component->getPeer() != getPeer())
            return;

        auto* modal = juce::Component::getCurrentlyModalComponent();
        const auto blockedByModal = modal != nullptr && modal != component && ! modal->isParentOf (component)
                                    && ! modal->canModalEventBeSentToComponent (component);

        if (! blockedByModal)
            newTip = tipOf (*component);
    }

    const auto tipChanged = newTip != lastTipUnderMouse || component != lastComponentUnderMouse;
    lastTipUnderMouse = newTip;
    lastComponentUnderMouse = component;

    const auto position = mouseSource.getScreenPosition();

    if (tipChanged || position.getDistanceFrom (lastMousePosition) > quickMove)
        lastChangeTime = now;

    lastMousePosition = position;

    // The counter goes round from 2^32 - 1 ms to 0 (after 49.7 days): times on it are set against
    // each other by the time between them, taken without sign. The 500 ms after hiding are over at
    // 500; a mouse that rested 50 ms has rested long enough.
    const auto hiddenLongEnough = ! lastHideTime.has_value() || now - *lastHideTime >= reshowWindow;

    if (! isVisible() && hiddenLongEnough)
    {
        if (newTip.isNotEmpty() && now - lastChangeTime >= (juce::uint32) delay)
        {
            displayedText = newTip;
            setVisible (true);
            repaint();
        }
    }
    else if (noComponent || newTip.isEmpty())
    {
        if (isVisible())
        {
            lastHideTime = now;
            displayedText.clear();
            setVisible (false);
        }
    }
    else if (tipChanged)
    {
        displayedText = newTip;
        setVisible (true);
        repaint();
    }
}

void TooltipArea::paint (juce::Graphics& g)
{
    g.fillAll (TesselLookAndFeel::presetView);

    const auto side = juce::jmin (getWidth(), getHeight());
    icon->drawWithin (g, juce::Rectangle<int> (5, 5, juce::jmax (0, side - 10), juce::jmax (0, getHeight() - 10)).toFloat(),
                      juce::RectanglePlacement::centred, 1.0f);

    g.setColour (findColour (juce::Label::textColourId));
    g.drawFittedText (displayedText, { side, 0, getWidth() - side, getHeight() },
                      juce::Justification::centredLeft, 3, 1.0f);
}
