#pragma once

#include <array>
#include <cstdint>

// Lookup tables of the macro-oscillator. Tables defined by a formula are computed at compile
// time in Tables.cpp; tables of measured values are entered there as they stand.

namespace stmlib
{
// 2^((i - 128) / 12) for i = 0 ... 256: whole semitones from -128 to +128.
extern const std::array<float, 257> lut_pitch_ratio_high;
// 2^(j / 3072) for j = 0 ... 255: fractions of a semitone in steps of 1/256.
extern const std::array<float, 256> lut_pitch_ratio_low;
} // namespace stmlib

namespace plaits
{
// sin (2 pi i / 1024) for i = 0 ... 1280; the extra quarter allows a cosine read.
extern const std::array<float, 1281> lut_sine;

// Waveshapers over an input from -1 to 1 (entry 128 + 127 x), signed 16-bit, full scale 2^15.
extern const std::array<int16_t, 257> lut_ws_inverse_tan;
extern const std::array<int16_t, 257> lut_ws_inverse_sin;
extern const std::array<int16_t, 257> lut_ws_linear;
extern const std::array<int16_t, 257> lut_ws_bump;
extern const std::array<int16_t, 257> lut_ws_double_bump;

// Wavefolder: entry k holds the fold of the input (k - 1) / 512 - 0.5.
extern const std::array<float, 516> lut_fold;

// Modulator offsets in semitones over the harmonics control (entry 128 x harmonics).
extern const std::array<float, 129> lut_fm_frequency_quantizer;

// Stiffness of the modal resonator over the harmonics control (entry 64 x structure).
extern const std::array<float, 65> lut_stiffness;
} // namespace plaits
