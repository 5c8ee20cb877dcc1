#pragma once

#include "analytics/AnalyticsClock.h"

#include <juce_analytics/juce_analytics.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

/** An analytics destination that queues events and sends them in batches from a thread of its own.

    The thread first reads back the events an earlier run saved and puts them in front of those
    already queued. Then, over and over, it takes the oldest queued events (at most
    getMaximumBatchSize) as the batch, calls logBatchedEvents with it when it is not empty, removes
    the batch from the queue when that returns true (keeps it for the next try otherwise), and waits
    until one batch period has passed since the call began. At the stop, the events still queued,
    an undelivered batch among them, go to saveUnloggedEvents.

    The periods are measured on an AnalyticsClock, and the thread sleeps on a condition variable: a
    stop wakes it at once, and a test clock runs the periods in virtual time. The owner calls
    stopAnalyticsThread in its destructor, before the virtual functions the thread calls are gone.

    Threads: logEvent runs on any thread (the message thread in the application), the rest of the
    queue's life on the sending thread; the queue, the batch period and the exit flag are guarded by
    `mutex`, which the sending thread never holds while logBatchedEvents runs. stopAnalyticsThread
    sets the exit flag under the mutex and notifies `wake`, so the thread cannot miss it between
    checking the flag and going to sleep.
*/
class BatchedAnalyticsDestination : public juce::AnalyticsDestination
{
public:
    /** clock: the time the periods are measured on; null means the system's steady clock. */
    BatchedAnalyticsDestination (const juce::String& threadName, std::shared_ptr<AnalyticsClock> clock);

    /** The owner must have called stopAnalyticsThread. */
    ~BatchedAnalyticsDestination() override;

    /** Puts the event at the back of the queue. */
    void logEvent (const AnalyticsEvent& event) final;

    /** How many events wait in the queue, the batch being sent included. */
    int getNumQueuedEvents() const;

    /** The largest batch handed to logBatchedEvents. */
    virtual int getMaximumBatchSize() = 0;

    /** Sends one batch; true when it was delivered (or must not be retried), false to keep it queued. */
    virtual bool logBatchedEvents (const juce::Array<AnalyticsEvent>& events) = 0;

    /** Called by stopAnalyticsThread before it waits for the thread: end a send in progress promptly. */
    virtual void stopLoggingEvents() = 0;

protected:
    /** The wait after the current send; called by logBatchedEvents to change the next wait. */
    void setBatchPeriod (int milliseconds);

    void startAnalyticsThread (int initialBatchPeriodMilliseconds);

    /** Wakes the thread and asks it to exit, calls stopLoggingEvents, waits at most timeoutMs for the
        thread to end, then hands the events still queued to saveUnloggedEvents. */
    void stopAnalyticsThread (int timeoutMs);

private:
    /** Keeps the events for the next run; called once at the stop, when events are left. */
    virtual void saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave) = 0;

    /** Fills the queue with the events an earlier run kept; called once when the thread starts. */
    virtual void restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue) = 0;

    class SendingThread;

    void run();
    juce::Array<AnalyticsEvent> takeBatch (int maximumSize);

    const std::shared_ptr<AnalyticsClock> clock;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<AnalyticsEvent> queue; // guarded by mutex
    int batchPeriod = 0;              // guarded by mutex
    bool exitRequested = false;       // guarded by mutex

    std::unique_ptr<SendingThread> thread;

    JUCE_DECLARE_NON_COPYABLE (BatchedAnalyticsDestination)
};
