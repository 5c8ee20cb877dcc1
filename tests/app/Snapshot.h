#pragma once

#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "XDisplay.h"

namespace app_test
{
/** Paints the component into a PNG under the test output folder and returns the file. */
inline juce::File savePng (juce::Component& component, const juce::String& name)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto file = tessel::test::outputFolder().getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    png.writeImageToStream (image, stream);
    return file;
}
} // namespace app_test
