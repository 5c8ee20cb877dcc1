#pragma once

#include "dsp/InterpolatingDelay.h"

namespace reverb
{
// Schroeder allpass around an interpolating delay line.
template <typename T>
class AllpassFilter
{
public:
    AllpassFilter (std::size_t maxLength, double initialLength, T gain)
        : delay_ (maxLength, initialLength)
        , gain_ (gain)
    {
    }

    T process (T input)
    {
        const T delayed = static_cast<T> (delay_.output());
        const T v = input + gain_ * delayed;
        const T output = delayed - gain_ * v;
        delay_.process (v);
        return output;
    }

    void setGain (T gain) { gain_ = gain; }
    void setDelayTime (double time) { delay_.setTime (time); }
    void setLength (std::size_t length) { delay_.setLength (length); }
    double getDelayTime() const { return delay_.getTime(); }
    void setCubic (bool shouldBeCubic) { delay_.setCubic (shouldBeCubic); }
    double tap (std::size_t k) const { return delay_.tap (k); }
    void clear() { delay_.clear(); }

private:
    InterpolatingDelay delay_;
    T gain_;
};
} // namespace reverb
