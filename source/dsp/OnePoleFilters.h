#pragma once

#include <cmath>

namespace reverb
{
// y = a x + b y[n-1], b = exp (-2 pi fc / fs) (computed in single precision).
class OnePoleLowPass
{
public:
    void setCutoff (double cutoff, double sampleRate)
    {
        b_ = static_cast<double> (std::exp (-2.0f * 3.14159265f * static_cast<float> (cutoff / sampleRate)));
        a_ = 1.0 - b_;
    }
    double process (double x)
    {
        y_ = a_ * x + b_ * y_;
        return y_;
    }
    void clear() { y_ = 0.0; }

private:
    double a_ = 1.0, b_ = 0.0, y_ = 0.0;
};

// y = c x - c x[n-1] + b y[n-1], c = (1 + b) / 2. A cutoff of 0 passes the signal unchanged, so
// it is not run at all (which also keeps rounding from drifting).
class OnePoleHighPass
{
public:
    void setCutoff (double cutoff, double sampleRate)
    {
        bypassed_ = cutoff <= 0.0;
        b_ = static_cast<double> (std::exp (-2.0f * 3.14159265f * static_cast<float> (cutoff / sampleRate)));
        c_ = (1.0 + b_) * 0.5;
    }
    double process (double x)
    {
        if (bypassed_)
            return x;
        y_ = c_ * x - c_ * x1_ + b_ * y_;
        x1_ = x;
        return y_;
    }
    void clear() { x1_ = y_ = 0.0; }

private:
    bool bypassed_ = true;
    double b_ = 1.0, c_ = 1.0, x1_ = 0.0, y_ = 0.0;
};
} // namespace reverb
