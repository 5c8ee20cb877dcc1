#pragma once

#include "MessageTestSupport.h"

/** Byte vectors written by hand from the record and message tables, field by field ("|" between
    fields, floats as their little-endian IEEE-754 bytes). The tests build the same records from trees
    and compare, and read these bytes back. */
namespace tessel::test::golden
{
// Packed slots of one preset holding a function of every gesture type, functions 0..5 of the preset
// (slot ids 16 + position).

// Tilt: id 10, axis 1, centre 0.25, points 0.1 0 0.3 0.5 0.7 0.5 0.9 1, cubic, b0 10 00, display 0.5 (angle 0).
inline const auto tiltSlot = hex ("01 | 10 01 00 00 | 00 00 80 3E"
                                  "| CD CC CC 3D 00 00 00 00 9A 99 99 3E 00 00 00 3F"
                                  "| 33 33 33 3F 00 00 00 3F 66 66 66 3F 00 00 80 3F"
                                  "| 02 00 00 00 | B0 10 00 00 00 00 00 00 | 00 00 00 00");

// Pan: id 11, axis 2, nothing else set: centre 0, the default points, curve 0, no extra MIDI, angle -pi/2.
inline const auto panSlot = hex ("01 | 11 02 00 00 | 00 00 00 00"
                                 "| 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 00 3F"
                                 "| 00 00 00 3F 00 00 00 3F 00 00 80 3F 00 00 80 3F"
                                 "| 00 00 00 00 | 00 00 00 00 00 00 00 00 | DB 0F C9 BF");

// Roll: id 12, axis 0, centre -0.5, points 0 0 0.25 0.75 0.75 0.25 1 1, quadratic, e0 00 00, display 1 (+pi/2).
inline const auto rollSlot = hex ("01 | 12 00 00 00 | 00 00 00 BF"
                                  "| 00 00 00 00 00 00 00 00 00 00 80 3E 00 00 40 3F"
                                  "| 00 00 40 3F 00 00 80 3E 00 00 80 3F 00 00 80 3F"
                                  "| 03 00 00 00 | E0 00 00 00 00 00 00 00 | DB 0F C9 3F");

// Vibrato: id 13, sensitivity 0.5 (threshold 2.75), the default points, b0 13 00.
inline const auto vibratoSlot = hex ("02 | 13 00 00 00 | 00 00 30 40"
                                     "| 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 00 3F"
                                     "| 00 00 00 3F 00 00 00 3F 00 00 80 3F 00 00 80 3F"
                                     "| B0 13 00 00 00 00 00 00");

// Tap: id 14, velocity to output 18, 90 24 00.
inline const auto tapSlot = hex ("03 | 14 12 01 00 | 90 24 00 00 00 00 00 00");

// Click: id 15, click type 2, button event {1 middle, 6 click}, b0 15 7f.
inline const auto clickSlot = hex ("04 | 15 02 00 00 | 01 06 00 00 00 00 00 00 | B0 15 7F 00 00 00 00 00");

// The slot push of that preset, the third of its bank, to an active ring: preset number 3, active,
// accumulative, channel 2, bank MSB 5, no bank LSB, program 10, tap settings 0.08 0.375 0.05.
inline const auto slotPushHeader = hex ("03 01 01 02 | 05 01 | 00 00 | 0A 01 | 0A D7 A3 3D 00 00 C0 3E CD CC 4C 3D");

inline const auto slotPush =
    concat ({ hex ("01 65 14 01"), slotPushHeader, tiltSlot, panSlot, rollSlot, vibratoSlot, tapSlot, clickSlot });

// A stored preset "Lead Ring": accumulative, not active by default, channel 3, no bank MSB, bank LSB 0,
// program 7, tap threshold 0.375; a tilt driving output 16 (the default points, line, b0 01 00, no
// live value) and a tap driving no output (90 3c 00).
inline const auto storedPreset = hex ("4C 65 61 64 20 52 69 6E 67 00 00 00 00 00 00 00 00 | 00 | 00 | 01 | 00 | 03"
                                      "| 00 00 | 00 01 | 07 01 | 0A D7 A3 3D 00 00 C0 3E CD CC 4C 3D"
                                      "| 01 | 10 01 00 00 | 00 00 00 00"
                                      "| 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 00 3F"
                                      "| 00 00 00 3F 00 00 00 3F 00 00 80 3F 00 00 80 3F"
                                      "| 01 00 00 00 | B0 01 00 00 00 00 00 00 | DB 0F C9 BF"
                                      "| 03 | 00 00 00 00 | 90 3C 00 00 00 00 00 00");

// An output-module record: not accumulative, active by default, tap sensitivity 1 (threshold 0.05); a
// tap on output 20 with its velocity to output 21, and a vibrato on output 19 with sensitivity 1
// (threshold 0.5) and the default points. Output-module functions carry no extra MIDI message.
inline const auto quintorRecord = hex ("00 | 00 | 01 | 0A D7 A3 3D CD CC 4C 3D CD CC 4C 3D"
                                       "| 03 | 14 15 01 00 | 00 00 00 00 00 00 00 00"
                                       "| 02 | 13 00 00 00 | 00 00 00 3F"
                                       "| 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 00 3F"
                                       "| 00 00 00 3F 00 00 00 3F 00 00 80 3F 00 00 80 3F"
                                       "| 00 00 00 00 00 00 00 00");

// Ring settings "Ring A", orientation right, brightness 0.4, second value 0.05, and the default button
// configuration: next preset on a down click, previous on an up click, reset movements on a middle long
// press, nothing for command 4, edit mode on an up long press, activate on a middle click, nothing for 7.
inline const auto ringSettings =
    hex ("52 69 6E 67 20 41 00 00 00 00 00 00 00 00 00 00 00 | 01 | CD CC CC 3E | CD CC 4C 3D"
         "| 01 02 06 00 00 00 00 00 00"
         "| 01 00 06 00 00 00 00 00 00"
         "| 01 01 02 00 00 00 00 00 00"
         "| 00"
         "| 01 00 02 00 00 00 00 00 00"
         "| 01 01 06 00 00 00 00 00 00"
         "| 00");

// Answers of the ring, whole messages.
inline const auto batteryAnswer = hex ("01 02 09 00 | 00 00 00 00 | 00 00 00 3F | 64");
inline const auto infoAnswer = hex ("01 03 23 00 | 01 07 02 | 00 00 00 00 00 00 00 00 00 | AA BB CC DD EE FF"
                                    "| 5A 52 2D 30 30 34 32 00 00 00 00 00 00 00 00 00 00");
inline const auto deviceModeAnswer = hex ("01 05 01 00 | 65");
inline const auto slotsReceivedAnswer = hex ("01 65 00 00");
inline const auto gyroBiasAnswer =
    hex ("01 6A 18 00 | 00 00 80 3F 00 00 80 BF 00 00 00 3F 00 00 80 3E 00 00 00 40 00 00 00 BF");
inline const auto settingsAnswer = concat ({ hex ("01 72 49 00"), ringSettings });
inline const auto quintorAnswer = concat ({ hex ("01 76 4D 00"), quintorRecord });
inline const auto motion = hex ("01 78 40 00"
                                "| 10 00 00 00 00 00 00 3F | 11 00 00 00 00 00 80 BE | 12 00 00 00 00 00 80 3F"
                                "| 13 00 00 00 00 00 00 00 | 14 00 00 00 00 00 40 3F | 15 00 00 00 00 00 80 3F"
                                "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00");
inline const auto toggleActive = hex ("01 79 00 00");
inline const auto nextPreset = hex ("01 7A 00 00");
inline const auto previousPreset = hex ("01 7B 00 00");
inline const auto presetCountAnswer = hex ("01 7C 01 00 | 03");
inline const auto updateConfirmed = hex ("01 7E 03 00 | 01 02 00");
inline const auto fetchAnswer = concat ({ hex ("01 7E 71 00 | 05 00 00"), storedPreset });
} // namespace tessel::test::golden
