#include "processor/GestureHandler.h"

#include "platform/ThreadChecks.h"
#include "vocabulary/BezierMath.h"
#include "vocabulary/Identifiers.h"
#include "vocabulary/StoredText.h"

#include <cmath>

namespace
{
constexpr int firstSlotId = 16;
constexpr int slotCount = 8;

namespace Kind
{
    constexpr int momentoggle = 1, longPress = 2, momentary = 3, click = 6;
}

namespace ClickType
{
    constexpr int trigger = 1, toggle = 2;
}

/** The byte a click or key value stands for: the value truncated toward zero. Values that no byte
    holds give 255, which no button state uses, so they act as nothing (and never reach the integer
    conversion, where they would be undefined). */
int valueByte (float value) noexcept
{
    if (! (value > -1.0f && value < 256.0f))
        return 255;

    return static_cast<int> (value);
}

float unitRange (float value) noexcept
{
    return juce::jlimit (0.0f, 1.0f, value);
}

/** The height of the function's curve at the value (always within 0..1). */
float curveValue (const Curve::Points& points, const juce::ValueTree& mapping, float value) noexcept
{
    const auto type = static_cast<Zerra::CurveType> (static_cast<int> (mapping[ID::curve_type]) & 0xff);
    return unitRange (Util::mapBezier (value, points, type).y);
}
} // namespace

GestureHandler::GestureHandler (Host hostToUse, std::unique_ptr<KeyPresser> keysToUse)
    : host (std::move (hostToUse)),
      keys (std::move (keysToUse))
{
    heldKeys.reserve (slotCount);
}

GestureHandler::~GestureHandler()
{
    releaseHeldKeys();
    masterReference.clear();
}

void GestureHandler::setKeyPresser (std::unique_ptr<KeyPresser> keysToUse)
{
    releaseHeldKeys();
    keys = std::move (keysToUse);
}

//==============================================================================
void GestureHandler::handlePayload (const Zerra::MotionPairs& pairs)
{
    TESSEL_ASSERT_MESSAGE_THREAD;

    if (host.areSlotsBusy())
        return;

    const auto preset = host.getCurrentPreset();
    int position = 0;

    for (auto mapping : preset)
    {
        if (! mapping.hasType (ID::MAPPING))
            continue;

        if (position == slotCount)
            break;

        const auto slotId = firstSlotId + position;

        for (const auto& pair : pairs)
            if (static_cast<int> (pair.id) == slotId)
                handlePair (mapping, position, pair.value);

        ++position;
    }
}

void GestureHandler::handlePair (juce::ValueTree& mapping, int position, float value)
{
    // A value that is not a number means nothing to a parameter, a key or a view.
    if (! std::isfinite (value))
        return;

    if (mapping.getParent().hasType (ID::PRESET))
    {
        if (auto* parameter = getPluginParam (mapping))
        {
            const auto type = static_cast<int> (mapping[ID::type]);

            if (type >= 16 && type <= 18)
                setParameter (*parameter, curveValue (curveOf (mapping, position), mapping, value));
            else
                updatePluginParam (mapping, *parameter, value);
        }
    }

    if (mapping.hasProperty (ID::key_command))
    {
        const auto key = juce::KeyPress::createFromDescription (mapping[ID::key_command].toString());
        const auto kind = static_cast<int> (Util::decodeButtonEvent (mapping[ID::button_event].toString()).kind);
        const auto byte = valueByte (value);

        juce::MessageManager::callAsync (
            [weakThis = juce::WeakReference<GestureHandler> (this), mapping, key, kind, byte]
            {
                if (weakThis != nullptr)
                    weakThis->pressKey (mapping, key, kind, byte);
            });
    }

    if (static_cast<int> (mapping[ID::type]) != 21)
        mapping.setProperty (ID::display_norm_t, static_cast<double> (value), nullptr);
}

const Curve::Points& GestureHandler::curveOf (const juce::ValueTree& mapping, int position)
{
    auto& cached = curves[(size_t) position];
    const auto text = mapping[ID::points].toString();

    if (text.getCharPointer().getAddress() != cached.text.getCharPointer().getAddress())
        cached = { text, Curve::Points (text) };

    return cached.points;
}

//==============================================================================
juce::AudioProcessorParameter* GestureHandler::getPluginParam (const juce::ValueTree& mapping) const
{
    const auto node = host.findNode (mapping.getParent());

    if (node == nullptr || ! mapping.hasProperty (ID::parameter_id))
        return nullptr;

    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor());

    if (instance == nullptr)
        return nullptr;

    const auto index = static_cast<int> (mapping[ID::parameter_id]);
    const auto& parameters = instance->getParameters();

    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index) : nullptr;
}

void GestureHandler::updatePluginParam (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter,
                                        float value)
{
    if (! std::isfinite (value))
        return;

    switch (static_cast<int> (mapping[ID::type]))
    {
        case 16:
        case 17:
        case 18:
            setParameter (parameter, curveValue (Curve::Points (mapping[ID::points].toString()), mapping, value));
            break;
        case 21:
            click (mapping, parameter, value);
            break;
        default:
            setParameter (parameter, unitRange (value));
            break;
    }
}

void GestureHandler::setParameter (juce::AudioProcessorParameter& parameter, float value)
{
    host.setParameter (parameter, value);
}

void GestureHandler::click (const juce::ValueTree& mapping, juce::AudioProcessorParameter& parameter, float value)
{
    const auto byte = valueByte (value);
    const auto kind = static_cast<int> (Util::decodeButtonEvent (mapping[ID::button_event].toString()).kind);

    auto toggle = [this, &parameter] { setParameter (parameter, parameter.getValue() > 0.0f ? 0.0f : 1.0f); };

    if (kind == Kind::momentoggle || kind == Kind::momentary)
    {
        if (byte == 1 || byte == 3 || byte == 5 || (kind == Kind::momentary && byte == 0))
            toggle();

        return;
    }

    if (! ((kind == Kind::longPress && byte == 2) || (kind == Kind::click && byte == 6)))
        return;

    const auto clickType = static_cast<int> (mapping[ID::click_type]) & 0xff;

    if (clickType == ClickType::toggle)
    {
        toggle();
    }
    else if (clickType == ClickType::trigger)
    {
        setParameter (parameter, 1.0f);

        // Each trigger lets go after its own delay. The parameter is looked up again then, as the
        // function may have lost its plug-in meanwhile; the releases end with the handler.
        triggerReleases.callAfterDelay (triggerMs,
                                        [this, mapping]
                                        {
                                            if (auto* again = getPluginParam (mapping))
                                                setParameter (*again, 0.0f);
                                        });
    }
}

//==============================================================================
void GestureHandler::pressKey (const juce::ValueTree& mapping, const juce::KeyPress& key, int kind, int byte)
{
    if (keys == nullptr)
        return;

    const auto heldOrMomentary = kind == Kind::momentoggle || kind == Kind::momentary;

    if (heldOrMomentary && byte == 1)
    {
        // A function that left the preset in use since the value came (removed, or the preset
        // changed) presses nothing: its key would stay down with nobody to let go of it.
        if (mapping.getParent() != host.getCurrentPreset())
            return;

        keys->simulateKeyPress (key, true);
        heldKeys.push_back ({ mapping, key });
    }
    else if (heldOrMomentary && (byte == 0 || byte == 3 || byte == 5))
    {
        keys->simulateKeyPress (key, false);

        for (auto it = heldKeys.begin(); it != heldKeys.end(); ++it)
        {
            if (it->mapping == mapping && it->key == key)
            {
                heldKeys.erase (it);
                break;
            }
        }
    }
    else if ((kind == Kind::longPress && byte == 2) || (kind == Kind::click && byte == 6))
    {
        keys->simulateKeyPress (key, true);
        keys->simulateKeyPress (key, false);
    }
}

void GestureHandler::releaseHeldKeys()
{
    while (! heldKeys.empty())
    {
        const auto held = heldKeys.back();
        heldKeys.pop_back();

        if (keys != nullptr)
            keys->simulateKeyPress (held.key, false);
    }
}

void GestureHandler::releaseKeysOutside (const juce::ValueTree& root)
{
    for (auto i = static_cast<int> (heldKeys.size()); --i >= 0;)
    {
        const auto held = heldKeys[(size_t) i];

        if (held.mapping.getRoot() == root)
            continue;

        heldKeys.erase (heldKeys.begin() + i);

        if (keys != nullptr)
            keys->simulateKeyPress (held.key, false);
    }
}
