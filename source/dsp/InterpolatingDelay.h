#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace reverb
{
// Circular delay line of doubles with a fractional delay time and linear interpolation. The
// buffer is allocated at construction and by setLength only; a time of 0 returns the sample just
// written.
class InterpolatingDelay
{
public:
    explicit InterpolatingDelay (std::size_t length = 1, double time = 0.0)
        : buffer_ (std::max<std::size_t> (length, 2), 0.0)
    {
        setTime (time);
    }

    void setTime (double time) { time_ = std::clamp (time, 0.0, static_cast<double> (buffer_.size() - 1)); }

    // A new buffer of that many samples (at least 2), silent; allocates. The time is kept, limited to
    // what the new buffer holds.
    void setLength (std::size_t length)
    {
        buffer_.assign (std::max<std::size_t> (length, 2), 0.0);
        buffer_.shrink_to_fit();
        write_ = 0;
        output_ = 0.0;
        setTime (time_);
    }

    // Four-point (Hermite) reads instead of linear ones: they keep much more of the highest
    // frequencies where the time is fractional, at twice the reads.
    void setCubic (bool shouldBeCubic) { cubic_ = shouldBeCubic; }
    double getTime() const { return time_; }
    std::size_t size() const { return buffer_.size(); }

    double process (double input)
    {
        const auto length = buffer_.size();
        buffer_[write_] = input;
        double position = static_cast<double> (write_) - time_;
        if (position < 0.0)
            position += static_cast<double> (length);
        const auto index = static_cast<std::size_t> (position);
        const double fraction = position - static_cast<double> (index);
        const auto following = index + 1 == length ? 0 : index + 1;
        if (cubic_ && time_ >= 2.0)
        {
            const double x0 = buffer_[index == 0 ? length - 1 : index - 1];
            const double x1 = buffer_[index];
            const double x2 = buffer_[following];
            const double x3 = buffer_[following + 1 == length ? 0 : following + 1];
            const double c = (x2 - x0) * 0.5;
            const double v = x1 - x2;
            const double w = c + v;
            const double a = w + v + (x3 - x1) * 0.5;
            output_ = ((a * fraction - (w + a)) * fraction + c) * fraction + x1;
        }
        else
        {
            output_ = buffer_[index] + (buffer_[following] - buffer_[index]) * fraction;
        }
        write_ = write_ + 1 == length ? 0 : write_ + 1;
        return output_;
    }

    double output() const { return output_; }

    // The sample written k - 1 samples before the newest one (k >= 1).
    double tap (std::size_t k) const
    {
        const auto length = buffer_.size();
        k %= length;
        return buffer_[(write_ + length - k) % length];
    }

    void clear()
    {
        std::fill (buffer_.begin(), buffer_.end(), 0.0);
        output_ = 0.0;
    }

private:
    std::vector<double> buffer_;
    std::size_t write_ = 0;
    double time_ = 0.0;
    double output_ = 0.0;
    bool cubic_ = false;
};
} // namespace reverb
