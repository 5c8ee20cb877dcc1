#include "dsp/Dattorro.h"

#include <cmath>

namespace
{
constexpr std::array<double, 4> diffuserLengths { 141.0, 107.0, 379.0, 277.0 };
constexpr std::array<double, 4> diffuserGains { 0.75, 0.75, 0.625, 0.625 };
constexpr std::array<double, 4> tankABase { 672.0, 4453.0, 1800.0, 3720.0 };
constexpr std::array<double, 4> tankBBase { 908.0, 4217.0, 2656.0, 3163.0 };
constexpr std::array<double, 7> tapBase { 266.0, 2974.0, 1913.0, 1996.0, 1990.0, 187.0, 1066.0 };
constexpr double inputLowPassCutoff = 10000.0;
constexpr double dampingCutoff = 10000.0;
constexpr double highPassCutoff = 0.0;
constexpr double lfoBaseExcursion = 16.0;
constexpr double freezeFadeSeconds = 0.1;

/** Samples a line needs for delays up to `longest`: the four-point read reaches one sample beyond
    the delayed one, a frozen tank rounds its delays up by half a sample at most, and a read never
    wraps onto the sample just written. */
std::size_t lengthFor (double longest)
{
    return static_cast<std::size_t> (std::ceil (longest)) + 3;
}
} // namespace

Dattorro::Tank::Tank (const std::array<double, 4>& baseLengths)
    : base (baseLengths)
    , allpass1 (1, 0.0, -0.7)
    , delay1 (1, 0.0)
    , allpass2 (1, 0.0, 0.5)
    , delay2 (1, 0.0)
    , lfo1Frequency (0.0)
    , lfo2Frequency (0.0)
{
}

void Dattorro::Tank::setLengths (double scale)
{
    // The modulated allpasses swing by the LFO excursion at the deepest modulation either side. The
    // time scale and depth glide to new values in single precision, summing a step per sample, and
    // can pass the largest values by a little on the way: the lines keep 1 % more.
    constexpr double headroom = 1.01;
    const double swing = lfoBaseExcursion * maxModDepth * scale;
    allpass1.setLength (lengthFor (headroom * (base[0] * maxTimeScale * scale + swing)));
    delay1.setLength (lengthFor (headroom * base[1] * maxTimeScale * scale));
    allpass2.setLength (lengthFor (headroom * (base[2] * maxTimeScale * scale + swing)));
    delay2.setLength (lengthFor (headroom * base[3] * maxTimeScale * scale));
}

void Dattorro::Tank::clear()
{
    allpass1.clear();
    delay1.clear();
    damping.clear();
    highPass.clear();
    allpass2.clear();
    delay2.clear();
    firstAllpassOutput = 0.0;
    output = 0.0;
}

Dattorro::Dattorro()
    : inputDiffusers_ { reverb::AllpassFilter<double> (1, 0.0, diffuserGains[0]),
                        reverb::AllpassFilter<double> (1, 0.0, diffuserGains[1]),
                        reverb::AllpassFilter<double> (1, 0.0, diffuserGains[2]),
                        reverb::AllpassFilter<double> (1, 0.0, diffuserGains[3]) }
    , tankA_ (tankABase)
    , tankB_ (tankBBase)
{
    tankA_.lfo1Frequency = 0.1;
    tankA_.lfo2Frequency = 0.15;
    tankB_.lfo1Frequency = 0.12;
    tankB_.lfo2Frequency = 0.18;
    applyRate (constructionRate);
}

void Dattorro::setSampleRate (double sampleRate)
{
    const double scale = sampleRate / referenceRate;

    for (std::size_t i = 0; i < inputDiffusers_.size(); ++i)
        inputDiffusers_[i].setLength (lengthFor (diffuserLengths[i] * scale));
    tankA_.setLengths (scale);
    tankB_.setLengths (scale);
    preDelay_.setLength (lengthFor (preDelaySeconds_ * sampleRate));
    applyRate (sampleRate);
}

void Dattorro::applyRate (double sampleRate)
{
    sampleRate_ = sampleRate;
    scale_ = sampleRate / referenceRate;

    for (std::size_t i = 0; i < inputDiffusers_.size(); ++i)
        inputDiffusers_[i].setDelayTime (diffuserLengths[i] * scale_);
    updateTankLengths();
    for (std::size_t i = 0; i < taps_.size(); ++i)
        taps_[i] = static_cast<std::size_t> (tapBase[i] * scale_);
    lfoExcursion_ = lfoBaseExcursion * scale_;
    for (auto* lfo : { &tankA_.lfo1, &tankA_.lfo2, &tankB_.lfo1, &tankB_.lfo2 })
        lfo->setSampleRate (sampleRate);
    updateLfoFrequencies();
    updateFilters();
    fadeStep_ = 1.0 / (freezeFadeSeconds * sampleRate);
    setPreDelay (preDelaySeconds_);
    clear();
}

void Dattorro::clear()
{
    preDelay_.clear();
    for (auto& diffuser : inputDiffusers_)
        diffuser.clear();
    leftInputHighPass_.clear();
    rightInputHighPass_.clear();
    inputLowPass_.clear();
    inputHighPass_.clear();
    tankA_.clear();
    tankB_.clear();
    leftOutputHighPass_.clear();
    rightOutputHighPass_.clear();
    leftOut_ = rightOut_ = 0.0;
}

void Dattorro::updateFilters()
{
    leftInputHighPass_.setCutoff (highPassCutoff, sampleRate_);
    rightInputHighPass_.setCutoff (highPassCutoff, sampleRate_);
    inputLowPass_.setCutoff (inputLowPassCutoff, sampleRate_);
    inputHighPass_.setCutoff (highPassCutoff, sampleRate_);
    for (auto* tank : { &tankA_, &tankB_ })
    {
        tank->damping.setCutoff (dampingCutoff, sampleRate_);
        tank->highPass.setCutoff (highPassCutoff, sampleRate_);
    }
    leftOutputHighPass_.setCutoff (highPassCutoff, sampleRate_);
    rightOutputHighPass_.setCutoff (highPassCutoff, sampleRate_);
}

double Dattorro::tankTime (double base) const
{
    // A frozen tank reads its delays at whole samples: the linear interpolation between two
    // samples is a gentle low-pass that would otherwise wear the held sound down on every pass.
    // The modulated allpasses cannot stay on whole samples; they read with four-point
    // interpolation while frozen instead (see freeze).
    const double time = base * timeScale_ * scale_;
    return frozen_ ? std::round (time) : time;
}

void Dattorro::updateTankLengths()
{
    for (auto* tank : { &tankA_, &tankB_ })
    {
        tank->allpass1.setDelayTime (tankTime (tank->base[0]));
        tank->delay1.setTime (tankTime (tank->base[1]));
        tank->allpass2.setDelayTime (tankTime (tank->base[2]));
        tank->delay2.setTime (tankTime (tank->base[3]));
    }
}

void Dattorro::updateLfoFrequencies()
{
    for (auto* tank : { &tankA_, &tankB_ })
    {
        tank->lfo1.setFrequency (tank->lfo1Frequency * modSpeed_);
        tank->lfo2.setFrequency (tank->lfo2Frequency * modSpeed_);
    }
}

double Dattorro::getTankLength (int tank, int element) const
{
    const auto& t = tank == 0 ? tankA_ : tankB_;
    switch (element)
    {
        case 0:
            return t.allpass1.getDelayTime();
        case 1:
            return t.delay1.getTime();
        case 2:
            return t.allpass2.getDelayTime();
        default:
            return t.delay2.getTime();
    }
}

void Dattorro::setPreDelay (double seconds)
{
    preDelaySeconds_ = seconds;

    if (const auto needed = lengthFor (seconds * sampleRate_); preDelay_.size() < needed)
        preDelay_.setLength (needed);

    preDelay_.setTime (seconds * sampleRate_);
}

void Dattorro::setTimeScale (double size)
{
    if (size == timeScale_)
        return;
    timeScale_ = size;
    updateTankLengths();
}

void Dattorro::setDecay (double decay)
{
    decay_ = decay;
    if (! frozen_)
        decayGain_ = decay;
}

void Dattorro::setTankDiffusion (double diffusion)
{
    diffusion1_ = 0.7 * diffusion;
    diffusion2_ = 0.5 * diffusion;
    for (auto* tank : { &tankA_, &tankB_ })
    {
        tank->allpass1.setGain (-diffusion1_);
        tank->allpass2.setGain (diffusion2_);
    }
}

void Dattorro::setTankModSpeed (double speed)
{
    if (speed == modSpeed_)
        return;
    modSpeed_ = speed;
    updateLfoFrequencies();
}

void Dattorro::setTankModDepth (double depth) { modDepth_ = depth; }

void Dattorro::freeze (bool shouldFreeze)
{
    if (shouldFreeze == frozen_)
        return;
    frozen_ = shouldFreeze;
    decayGain_ = frozen_ ? 1.0 : decay_;
    fadeGoal_ = frozen_ ? 0.0 : 1.0;
    for (auto* tank : { &tankA_, &tankB_ })
    {
        tank->allpass1.setCubic (frozen_);
        tank->allpass2.setCubic (frozen_);
    }
    updateTankLengths();
}

double Dattorro::runTank (Tank& tank, double input)
{
    const double excursion = lfoExcursion_ * modDepth_;
    tank.allpass1.setDelayTime (tankTime (tank.base[0]) + tank.lfo1.process() * excursion);
    tank.allpass2.setDelayTime (tankTime (tank.base[2]) + tank.lfo2.process() * excursion);

    tank.firstAllpassOutput = tank.allpass1.process (input);
    const double delayed = tank.delay1.process (tank.firstAllpassOutput);
    const double filtered = tank.highPass.process (tank.damping.process (delayed));
    const double damped = (fade_ * filtered + (1.0 - fade_) * delayed) * decayGain_;
    return tank.delay2.process (tank.allpass2.process (damped));
}

void Dattorro::process (double left, double right)
{
    if (! frozen_)
        decayGain_ = decay_;

    double x = leftInputHighPass_.process (left) + rightInputHighPass_.process (right);
    x = inputHighPass_.process (inputLowPass_.process (x));
    const double p = preDelay_.process (x);
    double tankInput = p;
    if (inputDiffusionMix_ > 0.0)
    {
        double q = p;
        for (auto& diffuser : inputDiffusers_)
            q = diffuser.process (q);
        tankInput = (1.0 - inputDiffusionMix_) * p + inputDiffusionMix_ * q;
    }

    // A frozen tank is lossless; it takes no new input (faded out with the damping), so that
    // what it holds neither decays nor grows.
    tankInput *= fade_;

    const double aIn = tankInput + decayGain_ * tankB_.output;
    const double bIn = tankInput + decayGain_ * tankA_.output;
    tankA_.output = runTank (tankA_, aIn);
    tankB_.output = runTank (tankB_, bIn);

    const auto& a = tankA_;
    const auto& b = tankB_;
    const double l = a.firstAllpassOutput + a.delay1.tap (taps_[0]) + a.delay1.tap (taps_[1])
                     - a.allpass2.tap (taps_[2]) + a.delay2.tap (taps_[3]) - b.delay1.tap (taps_[4])
                     - b.allpass2.tap (taps_[5]) - b.delay2.tap (taps_[6]);
    const double r = b.firstAllpassOutput + b.delay1.tap (taps_[0]) + b.delay1.tap (taps_[1])
                     - b.allpass2.tap (taps_[2]) + b.delay2.tap (taps_[3]) - a.delay1.tap (taps_[4])
                     - a.allpass2.tap (taps_[5]) - a.delay2.tap (taps_[6]);
    leftOut_ = leftOutputHighPass_.process (l) * 0.5;
    rightOut_ = rightOutputHighPass_.process (r) * 0.5;

    fade_ = fadeGoal_ < fade_ ? std::max (fadeGoal_, fade_ - fadeStep_) : std::min (fadeGoal_, fade_ + fadeStep_);
}
