#pragma once

#include "processor/AlertPresenter.h"

#include <functional>
#include <vector>

namespace tessel::test
{
/** Records the processor's alerts and answers its questions when the test says so. */
struct RecordingAlerts final : AlertPresenter
{
    struct Alert
    {
        juce::String title, message;
    };

    std::vector<Alert> warnings;
    std::vector<Alert> questions;
    std::vector<std::function<void (bool)>> pendingAnswers;

    void showOkCancel (const juce::String& title, const juce::String& message, juce::Component*, std::function<void (bool)> onClosed) override
    {
        questions.push_back ({ title, message });
        pendingAnswers.push_back (std::move (onClosed));
    }

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        warnings.push_back ({ title, message });
    }

    void answer (bool ok)
    {
        auto callbacks = std::move (pendingAnswers);
        pendingAnswers.clear();
        for (auto& callback : callbacks)
            callback (ok);
    }
};
} // namespace tessel::test
