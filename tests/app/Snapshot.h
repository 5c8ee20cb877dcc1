#pragma once

#include "ComponentSnapshot.h"
#include "TestSupport.h"
#include "XDisplay.h"

namespace app_test
{
/** Paints the component into outputFolder()/<name>.png and returns the file. */
inline juce::File savePng (juce::Component& component, const juce::String& name)
{
    return tessel::test::writePng (tessel::test::renderComponent (component), name);
}
} // namespace app_test
