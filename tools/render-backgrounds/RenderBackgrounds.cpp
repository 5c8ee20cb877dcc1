// Draws the background pictures that are embedded with the application and writes them as PNG
// files into the folder given on the command line (resources/images of the project).

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
/** The synthesizer editor's backdrop: a plain light grey, lit softly from the top, with a hairline
    frame. The editor draws its titles, captions and slider thumbs in the palette's dark grey and its
    tracks in the palette's white, so the backdrop lies between the two. The editor shows it at half
    its pixel size (920 x 485), so it stays sharp on a display with twice the pixel density. */
juce::Image renderPlainGrey()
{
    constexpr int width = 1841;
    constexpr int height = 970;

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();

    const auto top = juce::Colour (0xffc4c5c4);
    const auto bottom = juce::Colour (0xffa9aaa9);
    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, bounds.getHeight()));
    g.fillAll();

    // A wide, faint light from above the centre.
    juce::ColourGradient light (juce::Colours::white.withAlpha (0.12f), bounds.getCentreX(), -0.25f * bounds.getHeight(),
                                juce::Colours::white.withAlpha (0.0f), bounds.getCentreX(), 0.75f * bounds.getHeight(),
                                true);
    g.setGradientFill (light);
    g.fillAll();

    // Hairline frame: a lighter top-left edge and a darker bottom-right edge, two pixels wide
    // so that it survives the halving.
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.fillRect (0.0f, 0.0f, bounds.getWidth(), 2.0f);
    g.fillRect (0.0f, 0.0f, 2.0f, bounds.getHeight());
    g.setColour (juce::Colours::black.withAlpha (0.2f));
    g.fillRect (0.0f, bounds.getHeight() - 2.0f, bounds.getWidth(), 2.0f);
    g.fillRect (bounds.getWidth() - 2.0f, 0.0f, 2.0f, bounds.getHeight());

    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: render_backgrounds <output folder>\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto file = folder.getChildFile ("BG-GRAY-plain.png");

    if (! writePng (renderPlainGrey(), file))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    std::cout << file.getFullPathName() << "\n";
    return 0;
}
