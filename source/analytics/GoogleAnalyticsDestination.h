#pragma once

#include "TesselVersion.h"
#include "analytics/AnalyticsEventsFile.h"
#include "analytics/BatchedAnalyticsDestination.h"
#include "platform/HttpRequest.h"

#include <memory>

/** Sends the application's usage events to the analytics service in batches.

    The batched destination below it owns the queue and the sending thread; this class turns a
    batch into one HTTP POST of Measurement Protocol hit lines to "<endpoint>/batch", backs off after
    failures and keeps undelivered events in a file for the next run.

    An answer counts as delivered only with a 2xx status. 5xx, 429 and no answer at all keep the batch
    queued and double the period up to a ceiling; any other 4xx drops the batch with a log line, so one
    bad hit cannot hold up the queue for good.

    Without an endpoint, or with one that is not an http:// or https:// address, every event is
    discarded: nothing is sent, nothing piles up, and the events file is left alone.

    Threads: events arrive on the message thread into the base class's queue (under its mutex);
    logBatchedEvents runs on the sending thread and is the only code that touches the batch period
    and creates requests; stopLoggingEvents runs on the thread that destroys the destination. The
    request lock makes "check the stop flag, then create the request" one step against "set the stop
    flag, then cancel the request", so no request starts once logging has stopped.
*/
class GoogleAnalyticsDestination : public BatchedAnalyticsDestination
{
public:
    struct Settings
    {
        /** The service's base address, "https://host[:port][/path]" (or http://); empty turns sending off. */
        juce::String endpoint;
        juce::String trackingId = "UA-30692857-04";
        juce::String applicationId = "com.corvelinstruments.tessel";
        juce::String applicationName = "Tessel";
        juce::String applicationVersion = Tessel::versionString;

        /** Where undelivered events wait for the next run; unset means getDefaultEventsFile(). */
        juce::File eventsFile;

        int initialBatchPeriodMs = 1000;
        /** The doubled period after failures never exceeds this. */
        int maximumBatchPeriodMs = 5 * 60 * 1000;
        /** Time given at shut-down to send what is waiting, before the thread is stopped. */
        int shutdownGraceMs = 1000;
        /** How long shut-down waits for the sending thread to end. */
        int stopTimeoutMs = 1000;
        /** Connection and answer time-out of one request. */
        int requestTimeoutMs = 10000;
        /** A PEM file of the certificate authorities trusted in place of the system's store; tests
            set it for a certificate of their own. */
        juce::File certificateAuthorities;
        /** The clock the batch periods are measured on; unset means the system's steady clock.
            Tests give one they move by hand. */
        std::shared_ptr<AnalyticsClock> clock;

        /** The settings with the endpoint and identifiers taken from the environment variables
            TESSEL_ANALYTICS_ENDPOINT, TESSEL_ANALYTICS_TRACKING_ID and TESSEL_ANALYTICS_APP_ID
            (an unset or empty variable keeps the default; the endpoint's default is none). */
        static Settings fromEnvironment();
    };

    /** "analytics_events.xml" in the "Tessel" folder of the user's XDG data folder. */
    static juce::File getDefaultEventsFile();

    /** Starts the sending thread at once unless startNow is false (then call startSending). */
    GoogleAnalyticsDestination (Settings settings, bool startNow = true);

    /** Gives waiting events the grace time, stops the thread and saves what is still queued. */
    ~GoogleAnalyticsDestination() override;

    /** Starts the sending thread, which first reads back the events saved by the last run. */
    void startSending();

    /** True when an endpoint is set that this build can send to. */
    bool isSendingEnabled() const noexcept { return batchUrl.isNotEmpty(); }

    int getMaximumBatchSize() override { return 20; }
    bool logBatchedEvents (const juce::Array<AnalyticsEvent>& events) override;
    void stopLoggingEvents() override;

    /** The batch period now in force (read on any thread). */
    int getCurrentBatchPeriod() const noexcept { return currentPeriod.get(); }

    /** One Measurement Protocol hit line for the event. */
    static juce::String formatHit (const AnalyticsEvent& event, const Settings& identity);

    /** UTF-8 bytes other than ASCII letters, digits and "_-.~()" become "%" and two upper-case hex digits. */
    static juce::String escape (const juce::String& text);

private:
    enum class Outcome
    {
        delivered,
        dropped,
        retry
    };

    void saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave) override;
    void restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue) override;

    Outcome send (const juce::String& body, int numEvents);
    void updatePeriod (Outcome outcome);

    const Settings settings;
    const juce::String batchUrl; // empty while sending is off
    const AnalyticsEventsFile eventsFile;

    int batchPeriod;
    juce::Atomic<int> currentPeriod;

    juce::CriticalSection requestLock;
    bool stopped = false;                          // guarded by requestLock
    std::unique_ptr<HttpRequest> request; // replaced under requestLock, by the sending thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GoogleAnalyticsDestination)
};
