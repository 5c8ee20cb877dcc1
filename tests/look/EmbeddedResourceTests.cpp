#include "platform/EmbeddedResources.h"

#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// Icons that the views draw after replacing their pure white (ffffffff) by palette colours.
const juce::StringArray recolouredIcons {
    "tilt.svg", "pan.svg", "roll.svg", "vibr.svg", "tap.svg", "click.svg", "Direction-new.svg",
    "UP-01.svg", "DOWN-01.svg", "A-new.svg", "B-new.svg", "delete.svg", "input-rotated-16px.svg",
    "standalonemode-16px.svg", "quintormode-16px.svg", "Settings-01.svg", "Recenter.svg",
    "Arrow-forward-thick-16px.svg", "Arrow-back-thick-16px.svg", "ActivatePreset.svg",
    "AutoActivatePreset.svg", "AutoOpenPlugin.svg", "OpenPlugin.svg", "MIDI-new.svg", "Curve-newer-01.svg",
    "collapse_composite-thick-16px.svg", "expand_composite-thick-16px.svg", "Icon-Load2-01.svg",
    "Icon-Save2-01.svg"
};

// Artwork that the views draw as it is.
const juce::StringArray fixedColourImages { "Freeze_on.svg", "Freeze_off.svg", "information-01.svg",
                                            "CorvelLogo.svg", "CorvelEmblem.svg" };

std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& name)
{
    if (auto xml = juce::parseXML (EmbeddedResources::find (name).asText()))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}

/** Draws an SVG drawable fitted into a size x size ARGB image. */
juce::Image render (juce::Drawable& drawable, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    drawable.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return image;
}

/** Checks one embedded file by what its name says it is; returns an empty string when it is
    sound, else what is wrong with it. Kinds without a structure to check pass. */
juce::String checkResource (const juce::String& name)
{
    const auto resource = EmbeddedResources::find (name);

    if (! resource.exists() || resource.size <= 0)
        return "not found or empty";

    const auto extension = name.fromLastOccurrenceOf (".", false, false).toLowerCase();

    if (extension == "svg")
    {
        auto xml = juce::parseXML (resource.asText());

        if (xml == nullptr || ! xml->hasTagName ("svg"))
            return "not an SVG document";

        auto drawable = juce::Drawable::createFromSVG (*xml);

        if (drawable == nullptr || drawable->getDrawableBounds().isEmpty())
            return "SVG does not load into a drawable with a size";
    }
    else if (extension == "png")
    {
        const auto image = juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);

        if (! image.isValid())
            return "PNG does not decode";
    }
    else if (extension == "ttf" || extension == "otf")
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size);

        if (typeface == nullptr || typeface->getName().isEmpty() || typeface->getStringWidth ("Tessel") <= 0.0f)
            return "font does not load into a typeface with glyphs";
    }
    else if (extension == "xml")
    {
        juce::XmlDocument document (resource.asText());

        if (document.getDocumentElement() == nullptr)
            return "XML is not well-formed: " + document.getLastParseError();
    }
    else if (extension == "wav")
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (resource.data, (size_t) resource.size, false)));

        if (reader == nullptr || reader->lengthInSamples <= 0)
            return "WAV does not decode";
    }
    else if (extension == "pem")
    {
        if (! resource.asText().trimStart().startsWith ("-----BEGIN "))
            return "not PEM text";
    }

    return {};
}
} // namespace

TEST (EmbeddedResources, EveryEmbeddedFileLoadsAsWhatItsNameSays)
{
    const auto names = EmbeddedResources::listFileNames();
    ASSERT_FALSE (names.isEmpty());

    for (const auto& name : names)
        EXPECT_EQ (checkResource (name), juce::String()) << name;
}

TEST (EmbeddedResources, EveryIconAndPictureTheViewsNameIsEmbedded)
{
    auto expected = recolouredIcons;
    expected.addArray (fixedColourImages);
    expected.addArray ({ "BG-GRAY-plain.png", "Lato-Regular.ttf", "Lato-Bold.ttf" });

    for (const auto& name : expected)
        EXPECT_TRUE (EmbeddedResources::find (name).exists()) << name;

    // Views name a few resources by their generated symbol; the file names must map onto them.
    for (const auto* symbol : { "collapse_compositethick16px_svg", "expand_compositethick16px_svg", "CorvelLogo_svg",
                                "CorvelEmblem_svg", "information01_svg", "IconLoad201_svg", "IconSave201_svg" })
    {
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (symbol, size), nullptr) << symbol;
    }
}

TEST (EmbeddedResources, SynthesizerBackgroundHasTheSizeTheEditorHalves)
{
    const auto png = EmbeddedResources::find ("BG-GRAY-plain.png");
    const auto image = juce::ImageFileFormat::loadFrom (png.data, (size_t) png.size);

    EXPECT_EQ (image.getWidth(), 1841);
    EXPECT_EQ (image.getHeight(), 970);
}

TEST (EmbeddedResources, RecolouredIconsArePureWhiteAndTakeAnyColour)
{
    const auto red = juce::Colour (0xffff0000);

    for (const auto& name : recolouredIcons)
    {
        auto drawable = loadDrawable (name);
        ASSERT_NE (drawable, nullptr) << name;

        // Before: something is drawn, and every fully covered pixel is pure white.
        const auto before = render (*drawable, 48);
        auto opaque = 0;

        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (const auto pixel = before.getPixelAt (x, y); pixel.getAlpha() == 255)
                {
                    ++opaque;
                    EXPECT_EQ (pixel.getARGB(), 0xffffffffu) << name << " at " << x << "," << y;
                }

        EXPECT_GT (opaque, 20) << name;

        // After replacing white: no white is left, the same pixels are now red.
        EXPECT_TRUE (drawable->replaceColour (juce::Colours::white, red)) << name;
        const auto after = render (*drawable, 48);
        auto reds = 0;

        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (const auto pixel = after.getPixelAt (x, y); pixel.getAlpha() == 255)
                    reds += pixel == red ? 1 : 0;

        EXPECT_EQ (reds, opaque) << name;
    }
}

TEST (EmbeddedResources, IconsOfOneFamilyShareTheirFrame)
{
    // Views fit icons into boxes by their drawable bounds; a transparent frame of the whole
    // document keeps every icon of a size at the same scale and position.
    for (const auto& name : recolouredIcons)
    {
        auto drawable = loadDrawable (name);
        ASSERT_NE (drawable, nullptr) << name;

        const auto side = name.contains ("16px") ? 16.0f : 24.0f;
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, side, side)) << name;
    }
}
