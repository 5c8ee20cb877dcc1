#include "macro_oscillator/LinearAdsr.h"

namespace
{
float rate (double distance, float seconds, double sampleRate)
{
    return seconds > 0.0f ? static_cast<float> (distance / (static_cast<double> (seconds) * sampleRate)) : -1.0f;
}
} // namespace

void LinearAdsr::setSampleRate (double sampleRate)
{
    sampleRate_ = sampleRate;
    recalculateRates();
}

void LinearAdsr::recalculateRates()
{
    attackRate_ = rate (1.0, attack_, sampleRate_);
    decayRate_ = rate (1.0 - static_cast<double> (sustain_), decay_, sampleRate_);
    const float releaseFrom = stage_ == Stage::release ? releaseStart_ : sustain_;
    releaseRate_ = rate (static_cast<double> (releaseFrom), release_, sampleRate_);
}

void LinearAdsr::setParameters (float attack, float decay, float sustain, float release)
{
    attack_ = attack;
    decay_ = decay;
    sustain_ = sustain;
    release_ = release;
    recalculateRates();

    if (stage_ == Stage::release && releaseRate_ <= 0.0f)
    {
        value_ = 0.0f;
        stage_ = Stage::idle;
    }
    else if (stage_ == Stage::decay && (decayRate_ <= 0.0f || sustain_ >= value_))
    {
        stage_ = Stage::sustain;
    }
    else if (stage_ == Stage::attack && attackRate_ <= 0.0f)
    {
        stage_ = decayRate_ > 0.0f ? Stage::decay : Stage::sustain;
    }
}

void LinearAdsr::noteOn()
{
    if (attackRate_ > 0.0f)
    {
        stage_ = Stage::attack;
    }
    else if (decayRate_ > 0.0f)
    {
        value_ = 1.0f;
        stage_ = Stage::decay;
    }
    else
    {
        stage_ = Stage::sustain;
    }
}

void LinearAdsr::noteOff()
{
    if (stage_ == Stage::idle)
        return;

    if (release_ > 0.0f)
    {
        releaseStart_ = value_;
        stage_ = Stage::release;
        recalculateRates();
        if (releaseRate_ <= 0.0f)
        {
            value_ = 0.0f;
            stage_ = Stage::idle;
        }
    }
    else
    {
        value_ = 0.0f;
        stage_ = Stage::idle;
    }
}

float LinearAdsr::getNextSample()
{
    switch (stage_)
    {
        case Stage::idle:
            return 0.0f;

        case Stage::attack:
            value_ += attackRate_;
            if (value_ >= 1.0f)
            {
                value_ = 1.0f;
                stage_ = decayRate_ > 0.0f ? Stage::decay : Stage::sustain;
            }
            break;

        case Stage::decay:
            value_ -= decayRate_;
            if (value_ <= sustain_)
            {
                value_ = sustain_;
                stage_ = Stage::sustain;
            }
            break;

        case Stage::sustain:
            value_ = sustain_;
            break;

        case Stage::release:
            value_ -= releaseRate_;
            if (value_ <= 0.0f)
            {
                value_ = 0.0f;
                stage_ = Stage::idle;
            }
            break;
    }
    return value_;
}
