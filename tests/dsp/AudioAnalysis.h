#pragma once

#include <cstddef>
#include <vector>

// Objective measurements of rendered audio for the DSP tests: levels, pitch, spectra, distortion,
// aliasing, decay and number hygiene. All functions take mono signals of floats.
namespace tessel::test::audio
{
using Signal = std::vector<float>;

double rms (const Signal& x, std::size_t begin = 0, std::size_t end = 0);
double peak (const Signal& x);
double dcOffset (const Signal& x);
double toDb (double gain);

// Fundamental frequency in Hz from the autocorrelation: a coarse period from its first strong
// peak, refined on the peak near the longest whole number of periods in the signal.
double estimateFrequency (const Signal& x, double sampleRate, double minHz = 40.0, double maxHz = 5000.0);

double centsBetween (double frequency, double reference);

// Magnitude spectrum (Blackman-Harris window) of the first 2^order samples; bin k is k sampleRate / 2^order.
struct Spectrum
{
    std::vector<double> magnitude;
    double binHz = 0.0;

    double power (double fromHz, double toHz) const;
    double totalPower() const;
    double centroidHz() const;
    double peakHz (double fromHz, double toHz) const;
};
Spectrum spectrum (const Signal& x, double sampleRate, int order, std::size_t offset = 0);

// Total harmonic distortion in dB: power of harmonics 2 ... n against the fundamental.
double thdDb (const Spectrum& s, double fundamentalHz, int harmonics = 10);

// Power away from every multiple of the fundamental (outside +-tolerance bins), against the total,
// in dB: aliased partials land there.
double inharmonicPowerDb (const Spectrum& s, double fundamentalHz, int toleranceBins = 8);

// Level envelope in dB over windows of `window` samples.
std::vector<double> envelopeDb (const Signal& x, std::size_t window);

// Seconds from the loudest window until the level has fallen by dropDb, or -1 if it never does.
double decayTime (const Signal& x, double sampleRate, double dropDb, std::size_t window = 480);

struct NumberScan
{
    std::size_t nans = 0, infinities = 0, subnormals = 0;
    bool clean() const { return nans == 0 && infinities == 0 && subnormals == 0; }
};
NumberScan scanNumbers (const Signal& x);

// Normalised cross-correlation at lag 0 of two signals (1: identical shape, 0: unrelated).
double correlation (const Signal& a, const Signal& b);
} // namespace tessel::test::audio
