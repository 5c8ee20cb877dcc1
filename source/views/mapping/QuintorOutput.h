#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The output selector of the output module: an icon button showing the output in use (or "none")
    that opens a menu of "None" and the six gesture outputs and reports the output chosen (0 for none,
    16..21). The owner writes the tree and keeps the shown output in step with it. Message thread only. */
class QuintorOutput
    : public juce::Component
    , public juce::SettableTooltipClient
{
public:
    /** One row of the output menu: an icon and a name. */
    class MenuItem : public juce::PopupMenu::CustomComponent
    {
    public:
        MenuItem (std::unique_ptr<juce::Drawable> icon, juce::String text);
        ~MenuItem() override;

        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;

        std::unique_ptr<juce::Drawable> icon;
        juce::String text;
    };

    explicit QuintorOutput (int initialOutput);
    ~QuintorOutput() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Reloads the icons for an output and repaints. */
    void updateButtonIcon (int output);

    /** What a menu result does: nothing when dismissed (0 or below), else reports the output chosen
        (item 1 is "None", 0). The icon follows the output shown in any case. */
    void applyMenuResult (int result);

    /** Called with the output chosen. */
    std::function<void (int)> onOutputChanged;

    /** The output shown, 0 for none. */
    int currentOutput = 0;

    juce::PopupMenu menu;

private:
    std::unique_ptr<juce::Drawable> hoverIcon, normalIcon;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuintorOutput)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuintorOutput)
};

namespace Util
{
/** Draws a composite drawable (what an SVG loads as) filling the area: one uniform scale, the larger of
    the two axis ratios, centred on both axes. Other drawables are not drawn. */
void drawIconFilling (juce::Graphics&, juce::Drawable* icon, juce::Rectangle<float> area);
} // namespace Util
