#include "analytics/GoogleAnalyticsDestination.h"

#include "platform/XdgFolders.h"
#include "platform/Logging.h"

#include <cstring>

namespace
{
constexpr auto eventCategory = "info";

juce::String environmentOr (const char* variable, const juce::String& fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {}).trim();
    return value.isNotEmpty() ? value : fallback;
}

/** The batch address for the endpoint, or "" when sending is off or the address is not a web address. */
juce::String makeBatchUrl (const juce::String& endpoint)
{
    if (endpoint.isEmpty())
        return {};

    if (! HttpRequest::isSupportedAddress (endpoint))
    {
        Logging::logMessage ("Analytics endpoint \"{}\" is not an http:// or https:// address; "
                             "analytics events are discarded",
                             endpoint);
        return {};
    }

    return endpoint.trimCharactersAtEnd ("/") + "/batch";
}

juce::String field (const char* name, const juce::String& value)
{
    return juce::String (name) + "=" + value;
}

juce::String typeGroup (const juce::AnalyticsDestination::AnalyticsEvent& event)
{
    using E = GoogleAnalyticsDestination;
    const auto parameter = [&event] (const char* key) { return E::escape (event.parameters.getValue (key, {})); };
    const auto clientId = field ("cid", E::escape (event.userID));

    juce::StringArray fields;

    switch (event.eventType)
    {
        case 0: // event
            fields = { field ("t", "event"), clientId, field ("ec", eventCategory), field ("ea", E::escape (event.name)),
                       field ("ev", parameter ("value")), field ("el", parameter ("label")) };
            break;
        case 1: // session start
            fields = { field ("t", "pageview"), clientId, field ("sc", "start") };
            break;
        case 2: // session end
            fields = { field ("t", "pageview"), clientId, field ("sc", "end") };
            break;
        case 3: // screen view
            fields = { field ("t", "screenview"), clientId, field ("cd", parameter ("screenName")) };
            break;
        case 4: // page view
            fields = { field ("t", "pageview"), clientId, field ("dh", parameter ("host")), field ("dp", parameter ("page")) };
            break;
        default:
            break;
    }

    return fields.joinIntoString ("&");
}
} // namespace

GoogleAnalyticsDestination::Settings GoogleAnalyticsDestination::Settings::fromEnvironment()
{
    Settings s;
    s.endpoint = environmentOr ("TESSEL_ANALYTICS_ENDPOINT", {});
    s.trackingId = environmentOr ("TESSEL_ANALYTICS_TRACKING_ID", s.trackingId);
    s.applicationId = environmentOr ("TESSEL_ANALYTICS_APP_ID", s.applicationId);
    return s;
}

juce::File GoogleAnalyticsDestination::getDefaultEventsFile()
{
    return XdgFolders::getDataHome().getChildFile ("Tessel").getChildFile ("analytics_events.xml");
}

GoogleAnalyticsDestination::GoogleAnalyticsDestination (Settings settingsToUse, bool startNow)
    : BatchedAnalyticsDestination ("GoogleAnalyticsThread", settingsToUse.clock)
    , settings (std::move (settingsToUse))
    , batchUrl (makeBatchUrl (settings.endpoint))
    , eventsFile (settings.eventsFile != juce::File() ? settings.eventsFile : getDefaultEventsFile())
    , batchPeriod (settings.initialBatchPeriodMs)
    , currentPeriod (settings.initialBatchPeriodMs)
{
    if (isSendingEnabled())
        eventsFile.getFile().getParentDirectory().createDirectory();

    if (startNow)
        startSending();
}

GoogleAnalyticsDestination::~GoogleAnalyticsDestination()
{
    if (isSendingEnabled())
        juce::Thread::sleep (settings.shutdownGraceMs);

    // Signals the thread, calls stopLoggingEvents (which cancels a request in flight), waits for the
    // thread and hands what is still queued to saveUnloggedEvents.
    stopAnalyticsThread (settings.stopTimeoutMs);
}

void GoogleAnalyticsDestination::startSending()
{
    startAnalyticsThread (settings.initialBatchPeriodMs);
}

juce::String GoogleAnalyticsDestination::escape (const juce::String& text)
{
    juce::String result;
    const auto utf8 = text.toUTF8();

    for (auto* p = utf8.getAddress(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;

        const auto unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                                || (byte != 0 && std::strchr ("_-.~()", byte) != nullptr);

        if (unreserved)
            result << (char) byte;
        else
            result << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }

    return result;
}

juce::String GoogleAnalyticsDestination::formatHit (const AnalyticsEvent& event, const Settings& identity)
{
    const juce::StringArray common { field ("v", "1"),
                                     field ("aip", "1"),
                                     field ("tid", identity.trackingId),
                                     field ("an", escape (identity.applicationName)),
                                     field ("av", escape (identity.applicationVersion)),
                                     field ("aid", escape (identity.applicationId)) };

    return common.joinIntoString ("&") + "&" + typeGroup (event);
}

bool GoogleAnalyticsDestination::logBatchedEvents (const juce::Array<AnalyticsEvent>& events)
{
    if (! isSendingEnabled())
        return true; // discarded: nothing may pile up while sending is off

    juce::StringArray lines;

    for (const auto& event : events)
        lines.add (formatHit (event, settings));

    const auto outcome = send (lines.joinIntoString ("\n"), events.size());
    updatePeriod (outcome);
    return outcome != Outcome::retry;
}

GoogleAnalyticsDestination::Outcome GoogleAnalyticsDestination::send (const juce::String& body, int numEvents)
{
    HttpRequest* post = nullptr;

    {
        const juce::ScopedLock lock (requestLock);

        if (stopped)
            return Outcome::retry;

        request = HttpRequest::post (batchUrl, "text/plain; charset=utf-8", body);
        request->setCertificateAuthorities (settings.certificateAuthorities);
        post = request.get();
    }

    // The request stays alive while this thread uses it: only this thread replaces it, and the
    // destructor stops this thread before the member goes.
    const auto status = post->send (settings.requestTimeoutMs).status;

    if (status == 0)
        return Outcome::retry; // no answer: no network, refused, timed out or cancelled

    if (status >= 200 && status < 300)
        return Outcome::delivered;

    if (status >= 400 && status < 500 && status != 429)
    {
        Logging::logMessage ("Analytics service refused a batch of {} events with HTTP status {}; the batch is dropped",
                             numEvents, status);
        return Outcome::dropped;
    }

    Logging::logMessage ("Analytics service answered HTTP status {}; the batch of {} events is kept for a later try",
                         status, numEvents);
    return Outcome::retry;
}

void GoogleAnalyticsDestination::updatePeriod (Outcome outcome)
{
    if (outcome == Outcome::retry)
        batchPeriod = (int) juce::jmin ((juce::int64) batchPeriod * 2, (juce::int64) settings.maximumBatchPeriodMs);
    else
        batchPeriod = settings.initialBatchPeriodMs;

    currentPeriod = batchPeriod;
    setBatchPeriod (batchPeriod);
}

void GoogleAnalyticsDestination::stopLoggingEvents()
{
    const juce::ScopedLock lock (requestLock);
    stopped = true;

    if (request != nullptr)
        request->cancel();
}

void GoogleAnalyticsDestination::saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave)
{
    if (isSendingEnabled())
        eventsFile.append (eventsToSave);
}

void GoogleAnalyticsDestination::restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue)
{
    if (isSendingEnabled())
        eventsFile.restoreInto (restoredEventQueue);
}
