#include "AudioAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tessel::test::audio
{
double rms (const Signal& x, std::size_t begin, std::size_t end)
{
    end = end == 0 ? x.size() : std::min (end, x.size());
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return std::sqrt (sum / static_cast<double> (end - begin));
}

double peak (const Signal& x)
{
    double result = 0.0;
    for (auto v : x)
        result = std::max (result, std::abs (static_cast<double> (v)));
    return result;
}

double dcOffset (const Signal& x)
{
    double sum = 0.0;
    for (auto v : x)
        sum += static_cast<double> (v);
    return x.empty() ? 0.0 : sum / static_cast<double> (x.size());
}

double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

namespace
{
    double autocorrelation (const Signal& x, std::size_t lag, std::size_t length)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i)
            sum += static_cast<double> (x[i]) * static_cast<double> (x[i + lag]);
        return sum;
    }

    // Squared difference between the signal and itself shifted by `lag`: zero at whole periods
    // whatever the window, which keeps the refined period free of the window's bias.
    double difference (const Signal& x, std::size_t lag, std::size_t length)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double d = static_cast<double> (x[i]) - static_cast<double> (x[i + lag]);
            sum += d * d;
        }
        return sum;
    }

    // Lag of the smallest difference within `span` of `centre` (the window follows a minimum that lies
    // on its edge), refined by a parabola. `limit` is the largest lag allowed.
    double refinedMinimum (const Signal& x, std::size_t centre, std::size_t span, std::size_t limit, std::size_t length)
    {
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const auto from = centre > span + 1 ? centre - span : std::size_t { 1 };
            const auto to = std::min (centre + span, limit);
            std::vector<double> values (to - from + 1);
            std::size_t best = from;
            for (auto lag = from; lag <= to; ++lag)
            {
                values[lag - from] = difference (x, lag, length);
                if (values[lag - from] < values[best - from])
                    best = lag;
            }
            if ((best == from && from > 1) || (best == to && to < limit))
            {
                centre = best;
                continue;
            }
            if (best == from || best == to)
                return static_cast<double> (best);
            const double a = values[best - from - 1];
            const double b = values[best - from];
            const double c = values[best - from + 1];
            const double denominator = a - 2.0 * b + c;
            return static_cast<double> (best) + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0);
        }
        return static_cast<double> (centre);
    }
} // namespace

double estimateFrequency (const Signal& input, double sampleRate, double minHz, double maxHz)
{
    Signal x = input;
    const double mean = dcOffset (x);
    for (auto& v : x)
        v = static_cast<float> (static_cast<double> (v) - mean);

    const auto minLag = static_cast<std::size_t> (sampleRate / maxHz);
    const auto maxLag = std::min (static_cast<std::size_t> (sampleRate / minHz), x.size() / 2);
    const std::size_t length = x.size() / 2;
    const double energy = autocorrelation (x, 0, length);
    if (energy <= 0.0 || maxLag <= minLag + 2)
        return 0.0;

    // Coarse period: the first lag whose correlation comes close to the best one.
    std::vector<double> r (maxLag + 1, 0.0);
    double best = -1.0e300;
    for (auto lag = minLag; lag <= maxLag; ++lag)
    {
        r[lag] = autocorrelation (x, lag, length);
        best = std::max (best, r[lag]);
    }
    std::size_t coarse = 0;
    for (auto lag = minLag + 1; lag < maxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            coarse = lag;
            break;
        }
    if (coarse == 0)
        return 0.0;
    const double period = refinedMinimum (x, coarse, 2, length, length);

    // Refine over as many whole periods as fit in half the signal.
    const auto periods = static_cast<std::size_t> (std::floor ((static_cast<double> (x.size()) / 2.0 - 2.0) / period));
    if (periods <= 1)
        return sampleRate / period;
    const auto centre = static_cast<std::size_t> (std::lround (period * static_cast<double> (periods)));
    const double lag = refinedMinimum (x, centre, 3 + periods / 20, length, length);
    return sampleRate * static_cast<double> (periods) / lag;
}

double centsBetween (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

double Spectrum::power (double fromHz, double toHz) const
{
    const auto from = static_cast<std::size_t> (std::max (0.0, std::ceil (fromHz / binHz)));
    const auto to = std::min (magnitude.size() - 1, static_cast<std::size_t> (std::floor (toHz / binHz)));
    double sum = 0.0;
    for (auto k = from; k <= to; ++k)
        sum += magnitude[k] * magnitude[k];
    return sum;
}

double Spectrum::totalPower() const { return power (0.0, binHz * static_cast<double> (magnitude.size())); }

double Spectrum::centroidHz() const
{
    double weighted = 0.0;
    double total = 0.0;
    for (std::size_t k = 1; k < magnitude.size(); ++k)
    {
        const double p = magnitude[k] * magnitude[k];
        weighted += p * static_cast<double> (k) * binHz;
        total += p;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double Spectrum::peakHz (double fromHz, double toHz) const
{
    const auto from = static_cast<std::size_t> (std::max (1.0, std::ceil (fromHz / binHz)));
    const auto to = std::min (magnitude.size() - 2, static_cast<std::size_t> (std::floor (toHz / binHz)));
    std::size_t best = from;
    for (auto k = from; k <= to; ++k)
        if (magnitude[k] > magnitude[best])
            best = k;
    const double a = magnitude[best - 1], b = magnitude[best], c = magnitude[best + 1];
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double> (best) + offset) * binHz;
}

Spectrum spectrum (const Signal& x, double sampleRate, int order, std::size_t offset)
{
    const auto size = static_cast<std::size_t> (1) << order;
    std::vector<float> data (2 * size, 0.0f);
    for (std::size_t i = 0; i < size && offset + i < x.size(); ++i)
    {
        // Four-term Blackman-Harris: side lobes below -92 dB, so strong partials do not leak
        // into the bins where aliases and distortion are looked for.
        const double phase =
            2.0 * juce::MathConstants<double>::pi * static_cast<double> (i) / static_cast<double> (size);
        const double window =
            0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase) - 0.01168 * std::cos (3.0 * phase);
        data[i] = static_cast<float> (static_cast<double> (x[offset + i]) * window);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    Spectrum result;
    result.binHz = sampleRate / static_cast<double> (size);
    result.magnitude.resize (size / 2 + 1);
    for (std::size_t k = 0; k < result.magnitude.size(); ++k)
        result.magnitude[k] =
            static_cast<double> (data[k]) * 2.0 / (0.35875 * static_cast<double> (size)); // unit sine: 1
    return result;
}

namespace
{
    // One spectrum's sample rate is 2 x (bins - 1) x bin width.
    double nyquist (const Spectrum& s) { return s.binHz * static_cast<double> (s.magnitude.size() - 1); }
} // namespace

double thdDb (const Spectrum& s, double fundamentalHz, int harmonics)
{
    const double halfWidth = 6.0 * s.binHz;
    const double fundamental = s.power (fundamentalHz - halfWidth, fundamentalHz + halfWidth);
    double distortion = 0.0;
    for (int n = 2; n <= harmonics; ++n)
    {
        const double f = fundamentalHz * n;
        if (f + halfWidth >= nyquist (s))
            break;
        distortion += s.power (f - halfWidth, f + halfWidth);
    }
    return 10.0 * std::log10 (std::max (distortion, 1.0e-30) / fundamental);
}

double inharmonicPowerDb (const Spectrum& s, double fundamentalHz, int toleranceBins)
{
    double total = 0.0;
    double inharmonic = 0.0;
    for (std::size_t k = static_cast<std::size_t> (toleranceBins) + 1; k < s.magnitude.size(); ++k)
    {
        const double hz = static_cast<double> (k) * s.binHz;
        const double nearest = std::round (hz / fundamentalHz) * fundamentalHz;
        const double p = s.magnitude[k] * s.magnitude[k];
        total += p;
        if (std::abs (hz - nearest) > toleranceBins * s.binHz)
            inharmonic += p;
    }
    if (total <= 0.0)
        return -300.0;
    return 10.0 * std::log10 (std::max (inharmonic, 1.0e-30) / total);
}

std::vector<double> envelopeDb (const Signal& x, std::size_t window)
{
    std::vector<double> result;
    for (std::size_t begin = 0; begin + window <= x.size(); begin += window)
        result.push_back (toDb (rms (x, begin, begin + window)));
    return result;
}

double decayTime (const Signal& x, double sampleRate, double dropDb, std::size_t window)
{
    const auto envelope = envelopeDb (x, window);
    if (envelope.empty())
        return -1.0;
    const auto loudest = std::max_element (envelope.begin(), envelope.end());
    for (auto it = loudest; it != envelope.end(); ++it)
        if (*it <= *loudest - dropDb)
            return static_cast<double> (std::distance (loudest, it)) * static_cast<double> (window) / sampleRate;
    return -1.0;
}

NumberScan scanNumbers (const Signal& x)
{
    NumberScan scan;
    for (auto v : x)
    {
        switch (std::fpclassify (v))
        {
            case FP_NAN:
                ++scan.nans;
                break;
            case FP_INFINITE:
                ++scan.infinities;
                break;
            case FP_SUBNORMAL:
                ++scan.subnormals;
                break;
            default:
                break;
        }
    }
    return scan;
}

double correlation (const Signal& a, const Signal& b)
{
    const auto n = std::min (a.size(), b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto u = static_cast<double> (a[i]);
        const auto v = static_cast<double> (b[i]);
        ab += u * v;
        aa += u * u;
        bb += v * v;
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}
} // namespace tessel::test::audio
