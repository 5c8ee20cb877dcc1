#include "views/mapping/QuintorOutput.h"

#include "look/TesselLookAndFeel.h"
#include "views/mapping/RecolouredIcon.h"
#include "vocabulary/Constants.h"
#include "platform/EmbeddedResources.h"

namespace
{
juce::String noOutputIcon() { return EmbeddedResources::find ("input-rotated-16px.svg").asText(); }

juce::String iconFor (int output)
{
    const auto icon = action_icons.find (output);
    return icon != action_icons.end() ? icon->second : noOutputIcon();
}
} // namespace

namespace Util
{
void drawIconFilling (juce::Graphics& g, juce::Drawable* icon, juce::Rectangle<float> area)
{
    auto* composite = dynamic_cast<juce::DrawableComposite*> (icon);

    if (composite == nullptr || area.isEmpty())
        return;

    const auto content = composite->getContentArea();

    if (content.isEmpty())
        return;

    const auto scale = juce::jmax (area.getWidth() / content.getWidth(), area.getHeight() / content.getHeight());
    const auto transform = juce::AffineTransform::translation (-content.getCentreX(), -content.getCentreY())
                               .scaled (scale)
                               .translated (area.getCentreX(), area.getCentreY());
    composite->draw (g, 1.0f, transform);
}
} // namespace Util

//==============================================================================
QuintorOutput::MenuItem::MenuItem (std::unique_ptr<juce::Drawable> itemIcon, juce::String itemText)
    : juce::PopupMenu::CustomComponent (true)
    , icon (std::move (itemIcon))
    , text (std::move (itemText))
{
}

QuintorOutput::MenuItem::~MenuItem() = default;

void QuintorOutput::MenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 25;
}

void QuintorOutput::MenuItem::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    auto background = findColour (juce::PopupMenu::backgroundColourId);

    if (isItemHighlighted())
        background = background.brighter (0.1f);

    g.fillAll (background);

    const auto s = juce::jmin (w, h);
    const auto pad = (int) (h * 0.25);
    Util::drawIconFilling (g, icon.get(),
                           juce::Rectangle<int> (pad, pad, juce::jmax (s - 2 * pad, 0), juce::jmax (h - 2 * pad, 0)).toFloat());

    g.setColour (TesselLookAndFeel::white);
    g.drawFittedText (text, s, 0, w - s, h, juce::Justification::left, 1, 1.0f);
}

//==============================================================================
QuintorOutput::QuintorOutput (int initialOutput)
    : currentOutput (initialOutput)
{
    updateButtonIcon (initialOutput);

    menu.addCustomItem (1, std::make_unique<MenuItem> (Util::recolouredIcon (noOutputIcon(), TesselLookAndFeel::brown), "None"),
                        nullptr);

    for (const auto& [code, name] : action_names)
        menu.addCustomItem (code,
                            std::make_unique<MenuItem> (Util::recolouredIcon (iconFor (code), TesselLookAndFeel::brown),
                                                        juce::String (name)),
                            nullptr);
}

QuintorOutput::~QuintorOutput() = default;

void QuintorOutput::updateButtonIcon (int output)
{
    const auto icon = iconFor (output);
    hoverIcon = Util::recolouredIcon (icon, TesselLookAndFeel::white);
    normalIcon = Util::recolouredIcon (icon, TesselLookAndFeel::brown);
    repaint();
}

void QuintorOutput::mouseEnter (const juce::MouseEvent&) { repaint(); }

void QuintorOutput::mouseExit (const juce::MouseEvent&) { repaint(); }

void QuintorOutput::mouseDown (const juce::MouseEvent&)
{
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMaximumNumColumns (1)
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
                        [safe = juce::WeakReference<QuintorOutput> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->applyMenuResult (result);
                        });
}

void QuintorOutput::applyMenuResult (int result)
{
    if (result > 0)
    {
        currentOutput = result == 1 ? 0 : result;

        if (onOutputChanged)
            onOutputChanged (currentOutput);
    }

    updateButtonIcon (currentOutput);
}

void QuintorOutput::paint (juce::Graphics& g)
{
    const auto inset = currentOutput != 0 ? 4 : 2;
    const auto area = juce::Rectangle<int> (inset, inset, juce::jmax (getWidth() - 2 * inset, 0),
                                            juce::jmax (getHeight() - 2 * inset, 0));
    Util::drawIconFilling (g, isMouseOver (false) ? hoverIcon.get() : normalIcon.get(), area.toFloat());
}
