#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mapping_test
{
/** One drag step of the left button to a point of the component (which may lie outside it), handed to
    the component as the framework hands a drag: the button is pressed and released in the window
    with the test's ComponentSnapshot, the steps in between come through here. Moving the real X
    pointer for each step would let its own late motion events add steps back and forth. */
inline void dragStep (juce::Component& target, juce::Point<int> position, juce::Point<int> pressedAt)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, &target, &target, now, pressedAt.toFloat(), now,
                                  1, true);
    target.mouseDrag (event);
}
} // namespace mapping_test
