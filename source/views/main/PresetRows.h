#pragma once

#include "vocabulary/Identifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What the sidebar's preset tree and the import dialog share in their rows: a row over one node of
    a bank (the bank, a preset or a function), 25 pixels high, dragged by its node's type, and the
    painting of the bank's row and of a function's line. */
namespace PresetRows
{
/** A tree row over one node. The node's children make it openable; its `id` names it. */
class NodeItem : public juce::TreeViewItem
{
public:
    explicit NodeItem (juce::ValueTree nodeToShow)
        : node (std::move (nodeToShow))
    {
    }

    const juce::ValueTree& getNode() const noexcept { return node; }

    bool mightContainSubItems() override { return node.getNumChildren() > 0; }
    juce::String getUniqueName() const override { return node[ID::id].toString(); }
    int getItemHeight() const override { return 25; }
    void paintItem (juce::Graphics& g, int width, int height) override { paint (g, width, height); }
    juce::var getDragSourceDescription() override { return node.getType().toString(); }

    virtual juce::String getDisplayText() const { return node[ID::name].toString(); }
    virtual void paint (juce::Graphics&, int /*width*/, int /*height*/) {}

protected:
    juce::ValueTree node;
};

/** The default look-and-feel's text colour (its colour scheme's default text), white without one. */
juce::Colour defaultTextColour();

/** The bank's row: its name at 15 pixels, left, 4 pixels in. */
void paintBankRow (juce::Graphics&, const juce::String& name, juce::Colour colour, int width, int height);

/** The text of a function's line: `parameter_name`, else `custom_mapping_name`, else nothing. */
juce::String functionLineText (const juce::ValueTree& mapping);

/** The icon of a function's gesture in brown, made once per gesture type and kept while the type
    stays (none for a type without an icon). */
class FunctionIcon
{
public:
    const juce::Drawable* get (const juce::ValueTree& mapping);

private:
    std::unique_ptr<juce::Drawable> icon;
    int type = -1;
};

/** A function's line on the side bar's colour: the gesture's icon in a square 5 pixels in from the
    top left, then the text, when there is any, in the default text colour. */
void paintFunctionLine (juce::Graphics&, const juce::Drawable* icon, juce::RectanglePlacement iconPlacement,
                        const juce::String& text, int width, int height);
} // namespace PresetRows
