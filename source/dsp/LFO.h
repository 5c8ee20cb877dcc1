#pragma once

#include <array>
#include <cmath>

namespace reverb
{
// Table sine oscillator with linear interpolation; the phase is kept in table units.
class LFO
{
public:
    static constexpr int tableSize = 4096;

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
        const double a = table()[static_cast<std::size_t> (index)];
        const double b = table()[static_cast<std::size_t> ((index + 1) & (tableSize - 1))];
        phase_ += step_;
        if (phase_ >= tableSize)
            phase_ -= tableSize;
        if (phase_ < 0.0)
            phase_ += tableSize;
        return a + (b - a) * fraction;
    }

private:
    void updateStep() { step_ = std::fmod (frequency_ * tableSize / sampleRate_, static_cast<double> (tableSize)); }

    static const std::array<double, tableSize>& table()
    {
        static const auto sineTable = []
        {
            std::array<double, tableSize> values {};
            for (int k = 0; k < tableSize; ++k)
                values[static_cast<std::size_t> (k)] = std::sin (2.0 * 3.14159265358979323846 * k / tableSize);
            return values;
        }();
        return sineTable;
    }

    double frequency_ = 1.0;
    double sampleRate_ = 44100.0;
    double phase_ = 0.0;
    double step_ = 0.0;
};
} // namespace reverb
