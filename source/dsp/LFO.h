#pragma once

#include "macro_oscillator/ConstexprMath.h"

#include <array>
#include <cmath>

namespace reverb
{
namespace detail
{
    // One period of a sine in 4096 steps, computed by the compiler from its first quadrant, so the
    // table is constant data: no block ever waits for it to be built.
    constexpr std::array<double, 4096> makeSineTable()
    {
        constexpr int size = 4096, quarter = size / 4;
        std::array<double, size> table {};

        for (int k = 0; k <= quarter; ++k)
            table[static_cast<std::size_t> (k)] =
                plaits::constexpr_math::sin (2.0 * plaits::constexpr_math::pi * k / size);
        for (int k = quarter + 1; k <= size / 2; ++k)
            table[static_cast<std::size_t> (k)] = table[static_cast<std::size_t> (size / 2 - k)];
        for (int k = size / 2 + 1; k < size; ++k)
            table[static_cast<std::size_t> (k)] = -table[static_cast<std::size_t> (k - size / 2)];

        return table;
    }
} // namespace detail

// Table sine oscillator with linear interpolation; the phase is kept in table units.
class LFO
{
public:
    static constexpr int tableSize = 4096;
    static constexpr std::array<double, tableSize> sineTable = detail::makeSineTable();

    LFO() { setFrequency (1.0); }

    void setSampleRate (double sampleRate)
    {
        sampleRate_ = sampleRate;
        updateStep();
    }

    void setFrequency (double frequency)
    {
        frequency_ = frequency;
        updateStep();
    }

    double process()
    {
        const auto index = static_cast<int> (phase_);
        const double fraction = phase_ - index;
        const double a = sineTable[static_cast<std::size_t> (index)];
        const double b = sineTable[static_cast<std::size_t> ((index + 1) & (tableSize - 1))];
        phase_ += step_;
        if (phase_ >= tableSize)
            phase_ -= tableSize;
        if (phase_ < 0.0)
            phase_ += tableSize;
        return a + (b - a) * fraction;
    }

private:
    void updateStep() { step_ = std::fmod (frequency_ * tableSize / sampleRate_, static_cast<double> (tableSize)); }

    double frequency_ = 1.0;
    double sampleRate_ = 44100.0;
    double phase_ = 0.0;
    double step_ = 0.0;
};
} // namespace reverb
