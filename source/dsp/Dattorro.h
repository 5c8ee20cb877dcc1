#pragma once

#include "dsp/AllpassFilter.h"
#include "dsp/InterpolatingDelay.h"
#include "dsp/LFO.h"
#include "dsp/OnePoleFilters.h"

#include <array>

// Figure-of-eight plate reverberator: two tanks of allpass, delay, damping, allpass and delay
// that feed each other, with the output taken from seven taps into both tanks for each side.
// Lengths are given at a reference rate of 29761 Hz and scaled to the running rate; everything
// runs in double precision.
//
// The delay lines hold what the running rate needs at the largest time scale and modulation depth
// (maxTimeScale, maxModDepth) and no more: setSampleRate and setPreDelay size them, and are the only
// calls that allocate. Times beyond what a line holds are cut to its length; until the first
// setSampleRate every line holds two samples (a plate is prepared before it plays).
class Dattorro
{
public:
    static constexpr double referenceRate = 29761.0;
    static constexpr double constructionRate = 44100.0;
    static constexpr double maxTimeScale = 4.0;
    static constexpr double maxModDepth = 16.0;

    Dattorro();

    // Sizes every delay line for the rate and clears them; allocates.
    void setSampleRate (double sampleRate);
    void clear();

    // Sizes the pre-delay line for the time (and clears it) when it holds less; allocates then.
    void setPreDelay (double seconds);
    void setTimeScale (double size);
    void setDecay (double decay);
    void setTankDiffusion (double diffusion);
    void setTankModSpeed (double speed);
    void setTankModDepth (double depth);
    void freeze (bool shouldFreeze);

    // One stereo sample in; the wet outputs are then leftOutput() and rightOutput().
    void process (double left, double right);
    double leftOutput() const { return leftOut_; }
    double rightOutput() const { return rightOut_; }

    double getSampleRate() const { return sampleRate_; }
    double getTimeScale() const { return timeScale_; }
    double getDecay() const { return decay_; }
    double getDecayGain() const { return decayGain_; }
    double getFreezeCrossfade() const { return fade_; }
    bool isFrozen() const { return frozen_; }
    // Length of one tank element in samples (tank 0 or 1; element 0 ... 3 = allpass, delay,
    // allpass, delay), as the delay line uses it.
    double getTankLength (int tank, int element) const;

private:
    struct Tank
    {
        explicit Tank (const std::array<double, 4>& baseLengths);
        void setLengths (double scale);
        void clear();

        std::array<double, 4> base;
        reverb::AllpassFilter<double> allpass1;
        reverb::InterpolatingDelay delay1;
        reverb::OnePoleLowPass damping;
        reverb::OnePoleHighPass highPass;
        reverb::AllpassFilter<double> allpass2;
        reverb::InterpolatingDelay delay2;
        reverb::LFO lfo1, lfo2;
        double lfo1Frequency, lfo2Frequency;
        double firstAllpassOutput = 0.0;
        double output = 0.0;
    };

    // Everything that follows the rate but the lines' sizes; clears the tank.
    void applyRate (double sampleRate);
    double runTank (Tank& tank, double input);
    double tankTime (double base) const;
    void updateTankLengths();
    void updateFilters();
    void updateLfoFrequencies();

    double sampleRate_ = constructionRate;
    double scale_ = constructionRate / referenceRate;
    double timeScale_ = 1.0;
    double preDelaySeconds_ = 0.0;
    double decay_ = 0.5;
    double decayGain_ = 0.5;
    double diffusion1_ = 0.7, diffusion2_ = 0.5;
    double modSpeed_ = 1.0, modDepth_ = 0.0;
    double lfoExcursion_ = 16.0 * scale_;
    bool frozen_ = false;
    double fade_ = 1.0, fadeGoal_ = 1.0, fadeStep_ = 1.0;

    reverb::OnePoleHighPass leftInputHighPass_, rightInputHighPass_;
    reverb::OnePoleLowPass inputLowPass_;
    reverb::OnePoleHighPass inputHighPass_;
    reverb::InterpolatingDelay preDelay_;
    std::array<reverb::AllpassFilter<double>, 4> inputDiffusers_;
    double inputDiffusionMix_ = 0.0;
    Tank tankA_, tankB_;
    std::array<std::size_t, 7> taps_ {};
    reverb::OnePoleHighPass leftOutputHighPass_, rightOutputHighPass_;
    double leftOut_ = 0.0, rightOut_ = 0.0;
};
