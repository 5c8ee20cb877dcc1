#pragma once

#include "common/zerra/ButtonEventSet.h"
#include "common/zerra/RingPreset.h"
#include "common/zerra/CurvePoints.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>

/** Constant tables shared by the views, the processor and the device link. All are built before the
    application's entry runs and never change.

    Icons are embedded SVG files named by their file names; an icon table holds the file's text (empty
    while a file is not embedded), which views turn into drawables with Util::loadSVG. Lookups of keys
    a table does not hold are the caller's concern: use find(), not at(), for keys read from a tree. */

/** Gesture type code (16..21) to the gesture's name: the label of a function. */
extern const std::map<int, juce::StringRef> action_names;

/** Gesture type code (16..21) to the icon of the gesture. */
extern const std::map<int, juce::String> action_icons;

/** Gesture type code to the direction icon; only the four continuous gestures (16..19) have one. */
extern const std::map<int, juce::String> direction_icons;

/** Ring button to its icon. */
extern const std::map<Zerra::ButtonId, juce::String> button_icons;

/** The badges of ring slot A (index 0) and ring slot B (index 1). */
extern const std::array<juce::String, 2> letter_icons;

/** The application's own settings folder, "Corvel Instruments/Tessel" in the user's configuration
    folder. */
extern const juce::File SettingsDirectory;

namespace Helpers
{
/** Gesture type code (16..21) to the default name of a new function of that type. */
extern const std::map<int, juce::String> DefaultViewTypes;
} // namespace Helpers

namespace Zerra
{
/** The default button configuration: set i holds the events that trigger button command i + 1. */
inline constexpr ButtonConfig DefaultButtonEvents {
    ButtonEventSet { { 2, ButtonEventKind::click } },     // 1 next preset: down click
    ButtonEventSet { { 0, ButtonEventKind::click } },     // 2 previous preset: up click
    ButtonEventSet { { 1, ButtonEventKind::longPress } }, // 3 reset movements: middle long press
    ButtonEventSet {},                                    // 4 not offered
    ButtonEventSet { { 0, ButtonEventKind::longPress } }, // 5 edit mode: up long press
    ButtonEventSet { { 1, ButtonEventKind::click } },     // 6 activate: middle click
    ButtonEventSet {},                                    // 7 show battery
};

/** The ring's hardware revision code: up to 8 characters and a terminating zero. */
inline constexpr char HardwareRevision[9] = "ZR2";

namespace action
{
    /** Tap detector settings of a ring preset; element 1 is the tap threshold. */
    inline constexpr std::array<float, 3> DefaultTapSettings { 0.08f, 0.1f, 0.05f };

    /** Curve of a default movement slot. */
    inline constexpr Curve::Points DefaultPoints { 0.5f, 0.0f, 0.75f, 0.5f, 0.75f, 0.5f, 1.0f, 1.0f };

    /** Curve of a default vibrato slot: the straight line. */
    inline constexpr Curve::Points DefaultVibratoPoints { 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f };

    namespace detail
    {
        constexpr std::pair<movement, float> defaultMovement (std::uint8_t id, std::uint8_t axis,
                                                              std::uint8_t controller)
        {
            movement m;
            m.id = id;
            m.axis = axis;
            m.center_value = 0.0f;
            m.points = DefaultPoints;
            m.curve_type = static_cast<std::uint8_t> (CurveType::line);
            m.aux_midi.status = 0xb0;
            m.aux_midi.data1 = controller;
            return { m, 0.0f };
        }

        constexpr vibrato defaultVibrato()
        {
            vibrato v;
            v.id = 19;
            v.threshold = 3.0f;
            v.points = DefaultVibratoPoints;
            v.aux_midi.status = 0xe0;
            return v;
        }

        constexpr tap defaultTap()
        {
            tap t;
            t.id = 20;
            t.aux_midi.status = 0x90;
            t.aux_midi.data1 = 0x24;
            return t;
        }

        constexpr click defaultClick()
        {
            click c;
            c.id = 21;
            c.click_type = 1;
            c.button_event = { 2, ButtonEventKind::click };
            c.aux_midi.status = 0xb0;
            c.aux_midi.data1 = 0x15;
            return c;
        }
    } // namespace detail

    /** The eight slots of a default ring preset: tilt, pan and roll sending controllers 16, 17 and 18,
    vibrato sending pitch bend, tap sending note 36 and click sending controller 21, all on the first
    MIDI channel; the last two slots are empty. Each slot's id is its own gesture code. */
    inline constexpr Slots DefaultSlots {
        Slot { detail::defaultMovement (16, Axis::tilt, 0x10) },
        Slot { detail::defaultMovement (17, Axis::pan, 0x11) },
        Slot { detail::defaultMovement (18, Axis::roll, 0x12) },
        Slot { detail::defaultVibrato() },
        Slot { detail::defaultTap() },
        Slot { detail::defaultClick() },
        Slot {},
        Slot {},
    };

    /** A whole default ring preset record named "Preset". Nothing reads it; the reset of a ring-stored
    preset builds its own record from DefaultTapSettings and DefaultSlots. */
    inline constexpr Standalone DefaultStandalonePreset {
        { 'P', 'r', 'e', 's', 'e', 't' }, // name; the other bytes zero
        true,                             // first flag byte
        0,                                // second flag byte
        true,                             // accumulative_movements
        true,                             // active_by_default
        0,                                // midi_channel
        {},                               // midi_bank_msb absent
        {},                               // midi_bank_lsb absent
        {},                               // midi_program absent
        DefaultTapSettings,
        DefaultSlots,
    };
} // namespace action
} // namespace Zerra

namespace Quintor
{
/** The output module's hardware revision code: empty. */
inline constexpr char HardwareRevision[9] = "";
} // namespace Quintor
