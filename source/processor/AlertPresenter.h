#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Shows the processor's alerts to the user. Every alert is asynchronous: the call returns at once
    and the answer, where there is one, arrives later on the message thread.

    The processor owns one presenter; tests and headless tools put in their own, which records the
    alerts and answers them without a window. */
class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;

    /** An OK/Cancel question without icon; onClosed receives true for "Ok". */
    virtual void showOkCancel (const juce::String& title,
                               const juce::String& message,
                               juce::Component* associatedComponent,
                               std::function<void (bool)> onClosed) = 0;

    /** A warning with one button and no answer. */
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;

    /** The presenter that shows the framework's alert windows. */
    static std::unique_ptr<AlertPresenter> createWindowPresenter();
};
