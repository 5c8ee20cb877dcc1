#include "analytics/BatchedAnalyticsDestination.h"

class BatchedAnalyticsDestination::SendingThread final : public juce::Thread
{
public:
    SendingThread (const juce::String& name, BatchedAnalyticsDestination& ownerToUse)
        : juce::Thread (name)
        , owner (ownerToUse)
    {
    }

    void run() override { owner.run(); }

private:
    BatchedAnalyticsDestination& owner;
};

BatchedAnalyticsDestination::BatchedAnalyticsDestination (const juce::String& threadName, std::shared_ptr<AnalyticsClock> clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : AnalyticsClock::system())
    , thread (std::make_unique<SendingThread> (threadName, *this))
{
}

BatchedAnalyticsDestination::~BatchedAnalyticsDestination()
{
    // The thread calls this object's virtual functions: the owner stops it in its own destructor.
    jassert (! thread->isThreadRunning());
}

void BatchedAnalyticsDestination::logEvent (const AnalyticsEvent& event)
{
    const std::lock_guard<std::mutex> lock (mutex);
    queue.push_back (event);
}

int BatchedAnalyticsDestination::getNumQueuedEvents() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) queue.size();
}

void BatchedAnalyticsDestination::setBatchPeriod (int milliseconds)
{
    const std::lock_guard<std::mutex> lock (mutex);
    batchPeriod = milliseconds;
}

void BatchedAnalyticsDestination::startAnalyticsThread (int initialBatchPeriodMilliseconds)
{
    setBatchPeriod (initialBatchPeriodMilliseconds);
    thread->startThread();
}

void BatchedAnalyticsDestination::stopAnalyticsThread (int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        exitRequested = true;
    }

    wake.notify_all();
    stopLoggingEvents();
    thread->stopThread (timeoutMs);

    std::deque<AnalyticsEvent> remaining;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        remaining.swap (queue);
    }

    if (! remaining.empty())
        saveUnloggedEvents (remaining);
}

juce::Array<juce::AnalyticsDestination::AnalyticsEvent> BatchedAnalyticsDestination::takeBatch (int maximumSize)
{
    // Only this thread removes events, so the batch stays at the front of the queue until it is
    // delivered; events logged meanwhile go behind it.
    juce::Array<AnalyticsEvent> batch;
    const std::lock_guard<std::mutex> lock (mutex);

    for (size_t i = 0; i < queue.size() && batch.size() < maximumSize; ++i)
        batch.add (queue[i]);

    return batch;
}

void BatchedAnalyticsDestination::run()
{
    {
        std::deque<AnalyticsEvent> restored;
        restoreUnloggedEvents (restored);

        // Events logged before the thread started were queued first, but are newer.
        const std::lock_guard<std::mutex> lock (mutex);
        queue.insert (queue.begin(), restored.begin(), restored.end());
    }

    const auto maximumBatchSize = getMaximumBatchSize();

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (exitRequested)
                return;
        }

        const auto batch = takeBatch (maximumBatchSize);
        const auto began = clock->now();

        if (! batch.isEmpty() && logBatchedEvents (batch))
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.erase (queue.begin(), queue.begin() + batch.size());
        }

        std::unique_lock<std::mutex> lock (mutex);
        const auto due = began + batchPeriod;

        while (! exitRequested && clock->now() < due)
            clock->waitUntil (wake, lock, due);
    }
}
