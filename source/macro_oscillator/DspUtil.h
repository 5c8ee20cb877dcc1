#pragma once

#include "macro_oscillator/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Small building blocks shared by the engines: pitch conversion, table reads, band-limited step
// corrections, block ramps and the fast tangent approximations of the filters.

namespace plaits
{
inline float clampf (float x, float low, float high) { return std::min (std::max (x, low), high); }

// 2^(semitones / 12) through the coarse and fine pitch tables; valid for -128 ... 127.
inline float semitonesToRatio (float semitones)
{
    const float position = clampf (semitones + 128.0f, 0.0f, 255.999f);
    const auto integral = static_cast<int> (position);
    const auto fine = static_cast<int> ((position - static_cast<float> (integral)) * 256.0f);
    return stmlib::lut_pitch_ratio_high[static_cast<std::size_t> (integral)]
           * stmlib::lut_pitch_ratio_low[static_cast<std::size_t> (std::min (fine, 255))];
}

// MIDI note to frequency in cycles per sample.
inline float noteToFrequency (float note, float sampleRate)
{
    return 0.25f * (55.0f / sampleRate) * semitonesToRatio (clampf (note - 9.0f, -128.0f, 127.0f));
}

// sin (2 pi phase), with linear interpolation in the sine table.
inline float sine (float phase)
{
    phase -= std::floor (phase);
    const float position = phase * 1024.0f;
    const auto index = std::min (static_cast<std::size_t> (position), std::size_t { 1023 });
    const float fraction = position - static_cast<float> (index);
    const float a = lut_sine[index];
    const float b = lut_sine[index + 1];
    return a + (b - a) * fraction;
}

// The same from a 32-bit phase: top 10 bits index, the next bits interpolate.
inline float sine (uint32_t phase)
{
    const uint32_t index = phase >> 22;
    const float fraction = static_cast<float> (phase & 0x3fffff) * (1.0f / 4194304.0f);
    const float a = lut_sine[index];
    const float b = lut_sine[index + 1];
    return a + (b - a) * fraction;
}

// Linear read of a table at a position that is clamped to its readable range.
template <typename Table>
inline float interpolate (const Table& table, float position)
{
    const float last = static_cast<float> (table.size() - 1);
    position = clampf (position, 0.0f, last);
    const auto index = std::min (static_cast<std::size_t> (position), table.size() - 2);
    const float fraction = position - static_cast<float> (index);
    const auto a = static_cast<float> (table[index]);
    const auto b = static_cast<float> (table[index + 1]);
    return a + (b - a) * fraction;
}

// Four-point Hermite read; the entry at integer position p is table[p + 1].
template <typename Table>
inline float interpolateHermite (const Table& table, float position)
{
    position = clampf (position, 0.0f, static_cast<float> (table.size() - 3) - 0.001f);
    const auto index = static_cast<std::size_t> (position);
    const float f = position - static_cast<float> (index);
    const float x0 = table[index];
    const float x1 = table[index + 1];
    const float x2 = table[index + 2];
    const float x3 = table[index + 3];
    const float c = (x2 - x0) * 0.5f;
    const float v = x1 - x2;
    const float w = c + v;
    const float a = w + v + (x3 - x1) * 0.5f;
    const float bNeg = w + a;
    return (((a * f) - bNeg) * f + c) * f + x1;
}

// Band-limited step of height 1 at fraction t of the sample (measured back from its end): the
// share of the sample before the step and of the one after it.
inline float thisBlepSample (float t) { return 0.5f * t * t; }
inline float nextBlepSample (float t)
{
    t = 1.0f - t;
    return -0.5f * t * t;
}

// Band-limited slope change of size 1: the share of the sample before and after it.
inline float blampKernel (float t)
{
    const float h = 0.5f * t;
    const float h2 = h * h;
    return 0.1875f - h + 1.5f * h2 - h2 * h2;
}
inline float thisBlampSample (float t) { return blampKernel (1.0f - t); }
inline float nextBlampSample (float t) { return blampKernel (t); }

// Tangent approximations for filter coefficients: tan (pi u) for the frequency u.
inline float onePoleTan (float u) { return (11.583945f * u * u + 3.1415927f) * u; }
inline float svfTan (float u)
{
    const float u2 = u * u;
    return ((55.787388f * u2 + 10.108047f) * u2 + 3.1415927f) * u;
}

// A value that moves linearly from where the previous block left it to a new value over the
// samples of this block; the value reached is stored back when the ramp goes out of scope.
class BlockRamp
{
public:
    BlockRamp (float& state, float target, std::size_t size)
        : state_ (state)
        , value_ (state)
        , increment_ ((target - state) / static_cast<float> (size))
    {
    }
    ~BlockRamp() { state_ = value_; }
    BlockRamp (const BlockRamp&) = delete;
    BlockRamp& operator= (const BlockRamp&) = delete;

    float next()
    {
        value_ += increment_;
        return value_;
    }

private:
    float& state_;
    float value_;
    float increment_;
};

// Topology-preserving state-variable low-pass with the fast tangent; damping r = 1 / resonance.
class StateVariableFilter
{
public:
    void setFrequencyAndDamping (float frequency, float damping)
    {
        g_ = svfTan (frequency);
        r_ = damping;
        h_ = 1.0f / (1.0f + r_ * g_ + g_ * g_);
    }

    float processLowPass (float in)
    {
        const float hp = (in - r_ * state1_ - g_ * state1_ - state2_) * h_;
        const float bp = g_ * hp + state1_;
        state1_ = g_ * hp + bp;
        const float lp = g_ * bp + state2_;
        state2_ = g_ * bp + lp;
        return lp;
    }

private:
    float g_ = 0.0f, r_ = 1.0f, h_ = 1.0f;
    float state1_ = 0.0f, state2_ = 0.0f;
};
} // namespace plaits
