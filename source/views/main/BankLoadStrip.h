#pragma once

#include "processor/ProcessorFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip at the bottom of the editor that says how far the making of the bank's instruments has
    come while a bank loads: "Loading instruments: 37 of 424" over a bar that fills as they are made.
    It follows the processor's load broadcasts, shows itself while instruments are being made and
    hides itself once all are. Message thread only. */
class BankLoadStrip final
    : public juce::Component
    , private juce::ChangeListener
{
public:
    explicit BankLoadStrip (ProcessorFace& processor);
    ~BankLoadStrip() override;

    void paint (juce::Graphics&) override;

    /** What the strip says (empty while nothing loads). */
    juce::String getText() const;

    BankLoadProgress getShownProgress() const noexcept { return shown; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void update();

    ProcessorFace& processor;
    BankLoadProgress shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankLoadStrip)
};
