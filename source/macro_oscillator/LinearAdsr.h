#pragma once

// Linear attack-decay-sustain-release envelope, advanced one sample at a time.
//
// A release always runs from the level the envelope had when the note was released down to 0
// over the release time, whatever the sustain setting: its rate is derived from that level, also
// when the settings are renewed during the release, so a note held at sustain 0 (or released
// during its attack) never jumps to silence.
class LinearAdsr
{
public:
    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    void setSampleRate (double sampleRate);
    void setParameters (float attack, float decay, float sustain, float release);
    void noteOn();
    void noteOff();
    float getNextSample();

    Stage getStage() const { return stage_; }
    bool isActive() const { return stage_ != Stage::idle; }
    float getValue() const { return value_; }

private:
    void recalculateRates();

    Stage stage_ = Stage::idle;
    float value_ = 0.0f;
    float attack_ = 0.1f, decay_ = 0.1f, sustain_ = 1.0f, release_ = 0.1f;
    double sampleRate_ = 44100.0;
    float attackRate_ = 0.0f, decayRate_ = 0.0f, releaseRate_ = 0.0f;
    float releaseStart_ = 0.0f;
};
