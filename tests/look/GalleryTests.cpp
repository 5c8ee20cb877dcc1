// Sheets for a reviewer: the look-and-feel's controls in their states, and every embedded icon.
// Written to test-output/look/ (build/test-output/look when run through ctest).

#include "look/TesselLookAndFeel.h"
#include "platform/EmbeddedResources.h"

#include "ComponentSnapshot.h"

#include <gtest/gtest.h>

using tessel::test::ComponentSnapshot;
using tessel::test::ScopedDefaultLookAndFeel;

namespace
{
using LF = TesselLookAndFeel;

std::unique_ptr<juce::Drawable> loadIcon (const juce::String& name, std::optional<juce::Colour> white = {})
{
    auto xml = juce::parseXML (EmbeddedResources::find (name).asText());

    if (xml == nullptr)
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable != nullptr && white.has_value())
        drawable->replaceColour (juce::Colours::white, *white);

    return drawable;
}

/** A board of captioned cells, each holding one control in one state. */
class ControlGallery : public juce::Component
{
public:
    ControlGallery()
    {
        addSection ("Text buttons");
        addButton ("Off", false, juce::Button::buttonNormal);
        addButton ("Off, over", false, juce::Button::buttonOver);
        addButton ("Off, down", false, juce::Button::buttonDown);
        addButton ("On", true, juce::Button::buttonNormal);
        addButton ("On, over", true, juce::Button::buttonOver);
        addButton ("Two lines of button text", false, juce::Button::buttonNormal);
        newRow();

        addSection ("Icon buttons: image-fitted (only the image), on a button background (toggled on)");
        addIconButton ("Normal (brown)", "tilt.svg", juce::Button::buttonNormal);
        addIconButton ("Mouse over (white)", "tilt.svg", juce::Button::buttonOver);
        addIconButton ("Ring A badge", "A-new.svg", juce::Button::buttonNormal);
        addIconButton ("Ring B badge, over", "B-new.svg", juce::Button::buttonOver);
        addIconButton ("On background", "OpenPlugin.svg", juce::Button::buttonNormal,
                       juce::DrawableButton::ImageOnButtonBackground, LF::white);
        newRow();

        addSection ("Combo boxes");
        selected = addCombo ("Selected", 2);
        addCombo ("Nothing selected", 0);
        hoveredEmpty = addCombo ("Nothing selected, mouse over", 0);
        newRow();

        addSection ("Sliders");
        addSlider ("Horizontal", juce::Slider::LinearHorizontal, { 180, 24 });
        addSlider ("Horizontal, 40 high", juce::Slider::LinearHorizontal, { 180, 40 });
        addSlider ("Two values", juce::Slider::TwoValueHorizontal, { 180, 30 });
        addSlider ("Three values", juce::Slider::ThreeValueHorizontal, { 180, 30 });
        newRow();
        addSlider ("Bar", juce::Slider::LinearBar, { 180, 24 });
        addSlider ("Vertical", juce::Slider::LinearVertical, { 30, 110 });
        addSlider ("Vertical two values", juce::Slider::TwoValueVertical, { 40, 110 });
        addSlider ("Bar vertical", juce::Slider::LinearBarVertical, { 24, 110 });
        newRow();

        addSection ("Menu bar and pop-up menu");
        menuBar = std::make_unique<juce::MenuBarComponent> (&menuModel);
        addCell ("Menu bar", *menuBar, { 300, 24 });
        popupCell = addPlaceholder ("Pop-up menu, one item under the mouse", { 220, 190 });
        newRow();

        setSize (width, cursor.y + 10);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (LF::presetView);

        for (const auto& [area, colour, name] : swatches)
        {
            g.setColour (colour);
            g.fillRect (area);
            g.setColour (colour.contrasting (0.6f));
            g.setFont (11.0f);
            g.drawFittedText (name + "\n" + colour.toDisplayString (false), area.reduced (3), juce::Justification::centred, 2);
        }

        g.setColour (LF::white);
        g.setFont (juce::Font (14.0f));
        g.drawText ("Book cut, default font 14: the quick brown fox jumps over the lazy dog 0123456789",
                    10, 10, width - 20, 20, juce::Justification::centredLeft);
        g.setFont (static_cast<LF&> (getLookAndFeel()).boldFont);
        g.drawText ("boldFont (bold cut, 16): Preset 1, selected", 10, 32, width - 20, 20, juce::Justification::centredLeft);
    }

    juce::ComboBox* selected = nullptr;
    juce::ComboBox* hoveredEmpty = nullptr;
    juce::Rectangle<int> popupCell;

private:
    static constexpr int width = 960;
    juce::Point<int> cursor { 10, 60 };
    int rowHeight = 0;

    struct Swatch
    {
        juce::Rectangle<int> area;
        juce::Colour colour;
        juce::String name;
    };

    std::vector<Swatch> swatches;
    juce::OwnedArray<juce::Component> owned;

    struct MenuModel : juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return { "File", "Edit", "Presets", "Help" }; }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    } menuModel;

    std::unique_ptr<juce::MenuBarComponent> menuBar;

    template <typename ComponentType>
    ComponentType* own (ComponentType* component)
    {
        owned.add (component);
        return component;
    }

    void newRow()
    {
        cursor = { 10, cursor.y + rowHeight + 12 };
        rowHeight = 0;
    }

    void addSection (const juce::String& title)
    {
        if (swatches.empty())
            addPalette();

        auto* label = own (new juce::Label ({}, title));
        label->setFont (juce::Font (13.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, LF::lightestgrey);
        label->setBounds (cursor.x, cursor.y, 400, 18);
        addAndMakeVisible (label);
        cursor.y += 20;
    }

    void addPalette()
    {
        const std::pair<juce::Colour, const char*> palette[] = {
            { LF::lightgrey, "lightgrey" },     { LF::lightergrey, "lightergrey" }, { LF::lightestgrey, "lightestgrey" },
            { LF::darkgrey, "darkgrey" },       { LF::grey, "grey" },               { LF::sideBar, "sideBar" },
            { LF::presetView, "presetView" },   { LF::functionBox, "functionBox" }, { LF::brown, "brown" },
            { LF::white, "white" },             { LF::black, "black" },             { LF::basic_border, "basic_border" },
            { LF::basic_hover, "basic_hover" }, { LF::selected_border, "selected_border" },
        };

        auto x = 10;
        auto y = cursor.y;

        for (const auto& [colour, name] : palette)
        {
            if (x + 118 > width)
            {
                x = 10;
                y += 42;
            }

            swatches.push_back ({ { x, y, 118, 36 }, colour, name });
            x += 126;
        }

        cursor.y = y + 46;
    }

    juce::Rectangle<int> addPlaceholder (const juce::String& caption, juce::Point<int> size)
    {
        auto* label = own (new juce::Label ({}, caption));
        label->setFont (juce::Font (11.0f));
        label->setColour (juce::Label::textColourId, LF::lightergrey);
        label->setBounds (cursor.x, cursor.y, juce::jmax (size.x, 140), 16);
        addAndMakeVisible (label);

        const auto area = juce::Rectangle<int> (cursor.x, cursor.y + 18, size.x, size.y);
        cursor.x += juce::jmax (size.x, 140) + 16;
        rowHeight = juce::jmax (rowHeight, size.y + 18);
        return area;
    }

    void addCell (const juce::String& caption, juce::Component& control, juce::Point<int> size)
    {
        control.setBounds (addPlaceholder (caption, size));
        addAndMakeVisible (control);
    }

    void addButton (const juce::String& text, bool on, juce::Button::ButtonState state)
    {
        auto* button = own (new juce::TextButton (text));
        button->setToggleState (on, juce::dontSendNotification);
        addCell (text, *button, { 120, 30 });
        button->setState (state);
    }

    void addIconButton (const juce::String& caption, const juce::String& icon, juce::Button::ButtonState state,
                        juce::DrawableButton::ButtonStyle style = juce::DrawableButton::ImageFitted,
                        juce::Colour normalColour = LF::brown)
    {
        auto* button = own (new juce::DrawableButton ({}, style));
        auto normal = loadIcon (icon, normalColour);
        auto over = loadIcon (icon, LF::white);
        button->setImages (normal.get(), over.get());
        button->setToggleState (true, juce::dontSendNotification);
        addCell (caption, *button, { 36, 36 });
        button->setState (state);
    }

    juce::ComboBox* addCombo (const juce::String& caption, int selectedId)
    {
        auto* box = own (new juce::ComboBox());
        box->addItemList ({ "Velora", "Tambrel", "Some instrument" }, 1);
        box->setTextWhenNothingSelected ("Choose a plug-in");
        box->setSelectedId (selectedId, juce::dontSendNotification);
        addCell (caption, *box, { 200, 30 });
        return box;
    }

    void addSlider (const juce::String& caption, juce::Slider::SliderStyle style, juce::Point<int> size)
    {
        auto* slider = own (new juce::Slider (style, juce::Slider::NoTextBox));
        slider->setRange (0.0, 1.0);

        if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical
            || style == juce::Slider::ThreeValueHorizontal)
        {
            slider->setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);
        }

        slider->setValue (0.6, juce::dontSendNotification);
        addCell (caption, *slider, size);
    }
};

juce::PopupMenu makeMenu()
{
    juce::PopupMenu sub;
    sub.addItem (20, "Bank A");
    sub.addItem (21, "Bank B");

    juce::PopupMenu menu;
    menu.addSectionHeader ("Plug-ins");
    menu.addItem (1, "Velora", true, true);
    menu.addItem (2, "Tambrel");
    menu.addItem (3, "Unavailable instrument", false);
    menu.addSeparator();
    menu.addSubMenu ("Load bank", sub);
    menu.addItem (4, "Scan for plug-ins");
    return menu;
}

} // namespace

TEST (Gallery, ControlsInTheirStates)
{
    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;
    ControlGallery gallery;
    ComponentSnapshot snapshot (gallery, gallery.getWidth(), gallery.getHeight());

    if (snapshot.isInWindow())
    {
        snapshot.hover (*gallery.hoveredEmpty);
        EXPECT_TRUE (gallery.hoveredEmpty->isMouseOver (true));
    }

    auto sheet = snapshot.capture();
    ASSERT_TRUE (sheet.isValid());

    // The real pop-up (of the selected combo box's look), with its second item under the mouse.
    const auto popup = snapshot.capturePopupMenu (makeMenu(), *gallery.selected, 2);
    ASSERT_TRUE (popup.isValid());
    {
        juce::Graphics g (sheet);
        g.drawImageAt (popup, gallery.popupCell.getX(), gallery.popupCell.getY());
    }

    const auto file = tessel::test::writePng (sheet, "look/gallery");
    EXPECT_TRUE (file.existsAsFile());

    // The sheet shows the palette: the window background and the pop-up's own colour.
    EXPECT_EQ (sheet.getPixelAt (2, 2), TesselLookAndFeel::presetView);
    EXPECT_EQ (popup.getPixelAt (popup.getWidth() - 2, popup.getHeight() - 2), TesselLookAndFeel::sideBar);
}

TEST (Gallery, EveryIconPlainAndRecoloured)
{
    juce::StringArray names;

    for (const auto& name : EmbeddedResources::listFileNames())
        if (name.endsWithIgnoreCase (".svg"))
            names.add (name);

    names.sortNatural();
    ASSERT_FALSE (names.isEmpty());

    // Each cell: the icon as stored, recoloured brown, recoloured light grey (all at 40 px), and
    // at the small sizes the views use (16 px brown, 24 px palette white); its file name below.
    constexpr int columns = 4, cellWidth = 230, cellHeight = 78;
    const auto rows = (names.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * cellWidth + 10, rows * cellHeight + 10, true);
    juce::Graphics g (sheet);
    g.fillAll (TesselLookAndFeel::sideBar);

    ScopedDefaultLookAndFeel<TesselLookAndFeel> look;

    for (int i = 0; i < names.size(); ++i)
    {
        const auto cell = juce::Rectangle<int> (5 + (i % columns) * cellWidth, 5 + (i / columns) * cellHeight,
                                                cellWidth - 6, cellHeight - 6);
        g.setColour (TesselLookAndFeel::functionBox);
        g.fillRect (cell);

        const std::tuple<std::optional<juce::Colour>, int> variants[] = {
            { std::nullopt, 40 },
            { TesselLookAndFeel::brown, 40 },
            { TesselLookAndFeel::lightgrey, 40 },
            { TesselLookAndFeel::brown, 16 },
            { TesselLookAndFeel::white, 24 },
        };

        auto x = cell.getX() + 4;

        for (const auto& [colour, size] : variants)
        {
            auto icon = loadIcon (names[i], colour);
            ASSERT_NE (icon, nullptr) << names[i];
            // Wide artwork (the logo) gets the width its proportions ask for.
            const auto bounds = icon->getDrawableBounds();
            const auto wide = juce::jlimit (1.0f, 4.0f, bounds.getWidth() / juce::jmax (1.0f, bounds.getHeight()));
            const auto area = juce::Rectangle<int> (x, cell.getY() + 4 + (40 - size) / 2,
                                                    juce::roundToInt ((float) size * wide) / (wide > 1.0f ? 3 : 1), size);
            icon->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);
            x += area.getWidth() + 6;
        }

        g.setColour (TesselLookAndFeel::lightergrey);
        g.setFont (12.0f);
        g.drawText (names[i], cell.getX() + 4, cell.getBottom() - 22, cell.getWidth() - 8, 18,
                    juce::Justification::centredLeft);
    }

    EXPECT_TRUE (tessel::test::writePng (sheet, "look/icons").existsAsFile());
}
