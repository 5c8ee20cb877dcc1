#pragma once

#include "common/zerra/Messages.h"
#include "common/zerra/CurvePoints.h"
#include "platform/DelayedCalls.h"
#include "processor/KeyPresser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** Turns the motion messages of the rings into what the application itself produces from them: values
    of the hosted plug-in's parameters, computer key presses and the live value `display_norm_t` that
    the function views follow.

    The slot id alone selects the function: id 16 + i answers to the i-th MAPPING of the current preset
    (the first eight only, as the slot push sends no more). Movements (16, 17, 18) pass through the
    function's curve (Util::mapBezier); a click (21) toggles or triggers by its button event and
    `click_type`; every other type hands the value on as it is. A value that is not a finite number is
    dropped; a value outside 0..1 is limited to it before it reaches a parameter. Every write reaches the
    parameter's listeners too, so the plug-in's editor (its own, or the generic one) shows what the ring
    does.

    Keys: a function with `key_command` presses and lets go of its key on a later turn of the loop.
    Keys held down are let go of when their function goes, when the preset changes, when a ring
    disconnects and when the handler is destroyed, so no key stays down on the desktop.

    Message thread only. Handling a message allocates nothing unless it presses keys or starts a
    trigger. */
class GestureHandler
{
public:
    struct Host
    {
        std::function<juce::ValueTree()> getCurrentPreset;
        std::function<juce::AudioProcessorGraph::Node::Ptr (const juce::ValueTree& preset)> findNode;
        std::function<bool()> areSlotsBusy;
        /** Writes a value into a hosted plug-in's parameter so that its editors follow, but no function
            armed for learning takes the ring's write for a move of the user's. */
        std::function<void (juce::AudioProcessorParameter& parameter, float value)> setParameter;
    };

    /** How long a trigger holds its parameter at 1. */
    static constexpr int triggerMs = 100;

    GestureHandler (Host host, std::unique_ptr<KeyPresser> keys);
    ~GestureHandler();

    /** One motion message of a ring (eight pairs). Nothing happens while slots are being sent. */
    void handlePayload (const Zerra::MotionPairs& pairs);

    /** The parameter of the preset's plug-in that the function drives, or null. */
    juce::AudioProcessorParameter* getPluginParam (const juce::ValueTree& mapping) const;

    /** Applies one slot value to the function's parameter. */
    void updatePluginParam (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter, float value);

    /** Lets go of every key a function of the rings holds down, the last pressed first. */
    void releaseHeldKeys();

    /** Lets go of the keys held by functions that are no longer in the tree under root. */
    void releaseKeysOutside (const juce::ValueTree& root);

    void setKeyPresser (std::unique_ptr<KeyPresser> keys);

private:
    struct HeldKey
    {
        juce::ValueTree mapping;
        juce::KeyPress key;
    };

    void handlePair (juce::ValueTree& mapping, int position, float value);
    void setParameter (juce::AudioProcessorParameter& parameter, float value);
    const Curve::Points& curveOf (const juce::ValueTree& mapping, int position);
    void click (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter, float value);
    void pressKey (const juce::ValueTree& mapping, const juce::KeyPress& key, int kind, int byte);

    /** The points of the function at each position, parsed once per text: the text is compared by its
        buffer, which the cache keeps alive, so an edited curve (a new text) is parsed again. */
    struct ParsedCurve
    {
        juce::String text;
        Curve::Points points;
    };

    Host host;
    std::unique_ptr<KeyPresser> keys;
    std::array<ParsedCurve, 8> curves;
    std::vector<HeldKey> heldKeys;
    DelayedCalls triggerReleases; // last: cancelled before the rest of the handler goes

    JUCE_DECLARE_WEAK_REFERENCEABLE (GestureHandler)
    JUCE_DECLARE_NON_COPYABLE (GestureHandler)
};
