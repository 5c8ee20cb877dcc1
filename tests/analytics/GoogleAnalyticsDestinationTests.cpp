#include "TesselVersion.h"
#include "analytics/GoogleAnalyticsDestination.h"

#include "LocalHttpServer.h"
#include "LogCapture.h"
#include "ManualAnalyticsClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Event = juce::AnalyticsDestination::AnalyticsEvent;
using tessel::test::LocalHttpServer;

constexpr auto userId = "0123456789abcdef0123456789abcdef";

Event makeEvent (const juce::String& name, int type, std::initializer_list<std::pair<const char*, const char*>> parameters = {})
{
    Event event;
    event.name = name;
    event.eventType = type;
    event.timestamp = juce::Time::getMillisecondCounter();
    event.userID = userId;

    for (const auto& [key, value] : parameters)
        event.parameters.set (key, juce::String::fromUTF8 (value));

    return event;
}

juce::StringArray linesOf (const LocalHttpServer::Request& request)
{
    return juce::StringArray::fromTokens (request.body, "\n", {});
}

// Generous caps for what a real peer does (a request arriving, a handshake failing): they only end a
// failing test, and a loaded machine stays far below them.
constexpr int requestCapMs = 20000;

// The sending thread runs its periods on a clock the test moves. clock.waitForSleep() returns once the
// thread has finished a step and sleeps again, with the milliseconds left until its next step: checks
// made then see everything the step did, so "nothing else was sent" is exact.
struct DestinationTest : ::testing::Test
{
    tessel::test::TemporaryFolder folder;
    tessel::test::LogCapture log;
    LocalHttpServer server;
    std::shared_ptr<tessel::test::ManualAnalyticsClock> clock = std::make_shared<tessel::test::ManualAnalyticsClock>();

    juce::File eventsFile() const { return folder.getChildFile ("Tessel").getChildFile ("analytics_events.xml"); }

    GoogleAnalyticsDestination::Settings settings() const
    {
        GoogleAnalyticsDestination::Settings s;
        s.endpoint = server.getBaseUrl();
        s.eventsFile = eventsFile();
        s.initialBatchPeriodMs = 100;
        s.maximumBatchPeriodMs = 400;
        s.shutdownGraceMs = 0;
        s.requestTimeoutMs = requestCapMs;
        s.clock = clock;
        return s;
    }

    void SetUp() override { ASSERT_TRUE (server.isListening()); }
};

TEST_F (DestinationTest, SendsFortyFiveEventsAsBatchesOfTwentyTwentyAndFive)
{
    GoogleAnalyticsDestination destination (settings(), false);

    for (int i = 0; i < 45; ++i)
        destination.logEvent (makeEvent ("new_preset", 0, { { "value", juce::String (i).toRawUTF8() } }));

    destination.startSending();

    // One batch per period: each step sends one request and sleeps 100 ms; after the last batch the
    // next period sends nothing.
    for (const auto& [sent, queued] : { std::pair { 1, 25 }, { 2, 5 }, { 3, 0 }, { 3, 0 } })
    {
        ASSERT_EQ (clock->waitForSleep(), 100) << sent;
        EXPECT_EQ (server.getNumRequests(), sent);
        EXPECT_EQ (destination.getNumQueuedEvents(), queued);
        clock->advance (100);
    }

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 3u);

    const std::vector<int> expectedSizes { 20, 20, 5 };
    int next = 0;

    for (size_t r = 0; r < requests.size(); ++r)
    {
        EXPECT_EQ (requests[r].method, "POST");
        EXPECT_EQ (requests[r].path, "/batch");

        const auto lines = linesOf (requests[r]);
        ASSERT_EQ (lines.size(), expectedSizes[r]);
        EXPECT_FALSE (requests[r].body.endsWith ("\n"));

        for (const auto& line : lines)
            EXPECT_EQ (line, juce::String ("v=1&aip=1&tid=UA-30692857-04&an=Tessel&av=") + Tessel::versionString
                             + "&aid=com.corvelinstruments.tessel&t=event&cid=" + juce::String (userId) + "&ec=info&ea=new_preset&ev="
                                 + juce::String (next++) + "&el=");
    }
}

TEST_F (DestinationTest, EventsLoggedWhileTheThreadSendsArriveOnceAndInOrder)
{
    // The message thread logs while the sending thread takes batches and sends them, on the real
    // clock with a short period.
    auto s = settings();
    s.clock = nullptr;
    s.initialBatchPeriodMs = 1;
    GoogleAnalyticsDestination destination (s);
    constexpr int logged = 300;

    for (int i = 0; i < logged; ++i)
    {
        destination.logEvent (makeEvent ("new_preset", 0, { { "value", juce::String (i).toRawUTF8() } }));
        if (i % 10 == 9)
            juce::Thread::sleep (1); // let batches go out between the events
    }

    const auto received = [this]
    {
        juce::StringArray lines;
        for (const auto& request : server.getRequests())
            lines.addArray (linesOf (request));
        return lines;
    };
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return received().size() >= logged; }, requestCapMs));

    const auto lines = received();
    ASSERT_EQ (lines.size(), logged);
    for (int i = 0; i < logged; ++i)
        EXPECT_TRUE (lines[i].contains ("&ea=new_preset&ev=" + juce::String (i) + "&")) << lines[i];
}

TEST (GoogleAnalyticsHitLine, FollowsTheFieldsOfEachEventType)
{
    GoogleAnalyticsDestination::Settings identity;
    identity.trackingId = "UA-1&2"; // the tracking id is sent as it is
    identity.applicationId = "org.example.tessel app";

    const juce::String common = juce::String ("v=1&aip=1&tid=UA-1&2&an=Tessel&av=") + Tessel::versionString + "&aid=org.example.tessel%20app&";
    const juce::String cid = juce::String ("cid=") + userId;

    const std::vector<std::pair<Event, juce::String>> cases {
        { makeEvent ("sidebar_visible", 0, { { "value", "1" } }), "t=event&" + cid + "&ec=info&ea=sidebar_visible&ev=1&el=" },
        { makeEvent ("page_view", 0, { { "page", "plugin_window" }, { "label", "Fat Synth & Co (x)" } }),
          "t=event&" + cid + "&ec=info&ea=page_view&ev=&el=Fat%20Synth%20%26%20Co%20(x)" },
        { makeEvent ("start", 1), "t=pageview&" + cid + "&sc=start" },
        { makeEvent ("end", 2), "t=pageview&" + cid + "&sc=end" },
        { makeEvent ("screen", 3, { { "screenName", "Main/Ring~A" } }), "t=screenview&" + cid + "&cd=Main%2FRing~A" },
        { makeEvent ("page_view", 4, { { "page", "audio_midi_settings" } }), "t=pageview&" + cid + "&dh=&dp=audio_midi_settings" },
        { makeEvent ("page_view", 4, { { "host", "tessel" }, { "page", "caf\xc3\xa9" } }),
          "t=pageview&" + cid + "&dh=tessel&dp=caf%C3%A9" },
        { makeEvent ("odd", 7), "" },
    };

    for (const auto& [event, typeGroup] : cases)
        EXPECT_EQ (GoogleAnalyticsDestination::formatHit (event, identity), common + typeGroup) << event.name;
}

TEST_F (DestinationTest, ServerErrorsBackOffUpToTheCeilingAndDeliverLater)
{
    server.setHandler ([] (const LocalHttpServer::Request&, int index) {
        return LocalHttpServer::Response { index < 3 ? (index == 1 ? 429 : 503) : 200, "", "text/plain" };
    });

    GoogleAnalyticsDestination destination (settings(), false);
    destination.logEvent (makeEvent ("zerra_connected", 0));
    destination.startSending();

    // The same batch after waits of 200, 400 and 400 ms (the ceiling, not 800), and not a moment sooner.
    for (const auto wait : { 200, 400, 400 })
    {
        ASSERT_EQ (clock->waitForSleep(), wait);
        EXPECT_EQ (destination.getCurrentBatchPeriod(), wait);
        const auto sent = server.getNumRequests();

        clock->advance (wait - 1);
        ASSERT_EQ (clock->waitForSleep(), 1) << sent;
        EXPECT_EQ (server.getNumRequests(), sent);

        clock->advance (1);
        ASSERT_TRUE (clock->waitForSleep().has_value()) << sent;
        EXPECT_EQ (server.getNumRequests(), sent + 1);
    }

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 4u);

    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ (requests[i].body, requests[0].body);

    // Delivered: the period goes back to its start and nothing is sent again.
    EXPECT_EQ (destination.getCurrentBatchPeriod(), 100);
    EXPECT_EQ (destination.getNumQueuedEvents(), 0);
    clock->advance (100);
    ASSERT_EQ (clock->waitForSleep(), 100);
    EXPECT_EQ (server.getNumRequests(), 4);
    EXPECT_TRUE (log.contains ("HTTP status 503"));
    EXPECT_TRUE (log.contains ("HTTP status 429"));
}

TEST_F (DestinationTest, DeliversOverHttpsOnlyWhenTheCertificateIsTrusted)
{
    const tessel::test::TemporaryFolder certificates;
    const auto certificate = tessel::test::TestCertificate::make (certificates.get(), "IP:127.0.0.1");
    ASSERT_TRUE (certificate.has_value());
    LocalHttpServer secure (*certificate);
    ASSERT_TRUE (secure.isListening());

    for (const bool trusted : { true, false })
    {
        auto s = settings();
        s.endpoint = secure.getBaseUrl();
        s.certificateAuthorities = trusted ? certificate->certificate : juce::File();
        const auto time = std::make_shared<tessel::test::ManualAnalyticsClock>();
        s.clock = time;
        const auto requestsBefore = secure.getNumRequests();
        const auto refusalsBefore = secure.getNumFailedHandshakes();

        GoogleAnalyticsDestination destination (s, false);
        destination.logEvent (makeEvent ("secure", 0));
        destination.startSending();

        if (trusted)
        {
            ASSERT_EQ (time->waitForSleep(), 100);
            ASSERT_EQ (secure.getNumRequests(), requestsBefore + 1);
            const auto request = secure.getRequests().back();
            EXPECT_EQ (request.path, "/batch");
            EXPECT_TRUE (request.body.contains ("&ea=secure&"));
        }
        else
        {
            // The system's store does not know the test's certificate: the client refuses the
            // server, nothing is delivered, and the batch waits with back-off like any failure.
            // The server counts a refused handshake on its own thread, so the test waits for it.
            ASSERT_EQ (time->waitForSleep(), 200);
            ASSERT_TRUE (secure.waitForFailedHandshakes (refusalsBefore + 1, requestCapMs));

            time->advance (200);
            ASSERT_EQ (time->waitForSleep(), 400);
            ASSERT_TRUE (secure.waitForFailedHandshakes (refusalsBefore + 2, requestCapMs));
            EXPECT_EQ (secure.getNumFailedHandshakes(), refusalsBefore + 2);
            EXPECT_EQ (secure.getNumRequests(), requestsBefore);
            EXPECT_EQ (destination.getNumQueuedEvents(), 1);
        }
    }
}

TEST_F (DestinationTest, NoAnswerDoublesThePeriodUpToTheCeiling)
{
    auto s = settings();
    s.endpoint = "http://127.0.0.1:1"; // nothing listens on the loopback's port 1: refused at once
    GoogleAnalyticsDestination destination (s, false);
    destination.logEvent (makeEvent ("zerra_connected", 0));
    EXPECT_EQ (destination.getCurrentBatchPeriod(), 100);
    destination.startSending();

    for (const auto period : { 200, 400, 400 })
    {
        ASSERT_EQ (clock->waitForSleep(), period);
        EXPECT_EQ (destination.getCurrentBatchPeriod(), period);
        clock->advance (period);
    }

    EXPECT_EQ (destination.getNumQueuedEvents(), 1);
}

TEST_F (DestinationTest, ClientErrorsDropTheBatchWithALogLine)
{
    for (const auto status : { 400, 404, 413 })
    {
        LocalHttpServer errorServer;
        errorServer.setHandler ([status] (const LocalHttpServer::Request&, int index) {
            return LocalHttpServer::Response { index == 0 ? status : 200, "", "text/plain" };
        });

        auto s = settings();
        s.endpoint = errorServer.getBaseUrl();
        const auto time = std::make_shared<tessel::test::ManualAnalyticsClock>();
        s.clock = time;
        GoogleAnalyticsDestination destination (s, false);
        destination.logEvent (makeEvent ("bad", 0));
        destination.startSending();

        // Dropped, not retried: the period stays at its start and the queue is empty.
        ASSERT_EQ (time->waitForSleep(), 100) << status;
        EXPECT_EQ (errorServer.getNumRequests(), 1) << status;
        EXPECT_EQ (destination.getNumQueuedEvents(), 0) << status;

        destination.logEvent (makeEvent ("good", 0));
        time->advance (100);
        ASSERT_EQ (time->waitForSleep(), 100) << status;

        // The refused batch is not sent again: the next request holds only the new event.
        const auto requests = errorServer.getRequests();
        ASSERT_EQ (requests.size(), 2u) << status;
        EXPECT_TRUE (requests[1].body.contains ("ea=good")) << status;
        EXPECT_FALSE (requests[1].body.contains ("ea=bad")) << status;
        EXPECT_TRUE (log.contains ("HTTP status " + juce::String (status) + "; the batch is dropped")) << status;
    }
}

TEST_F (DestinationTest, UndeliveredEventsSurviveARestartThroughTheFile)
{
    // A file left by an earlier run: the new events are appended behind its event.
    eventsFile().getParentDirectory().createDirectory();
    {
        std::deque<Event> earlier { makeEvent ("earlier", 0) };
        ASSERT_TRUE (AnalyticsEventsFile (eventsFile()).append (earlier));
    }

    // This run cannot deliver: it reads the earlier event back, fails, and saves all three at the end.
    server.respondWith (503);
    {
        GoogleAnalyticsDestination destination (settings(), false);
        destination.logEvent (makeEvent ("page_view", 4, { { "page", "zerra_settings" } }));
        destination.logEvent (makeEvent ("sidebar_visible", 0, { { "value", "0" } }));
        destination.startSending();
        ASSERT_EQ (clock->waitForSleep(), 200);
        ASSERT_EQ (server.getNumRequests(), 1);
        EXPECT_EQ (linesOf (server.getRequests()[0]).size(), 3) << server.getRequests()[0].body.replace ("\n", "<NL>").replace ("\r", "<CR>");
    }

    ASSERT_TRUE (eventsFile().existsAsFile());
    const auto text = eventsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("<google_analytics_event name=\"page_view\" type=\"4\" timestamp=\""));

    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "earlier");
    EXPECT_EQ (root->getChildElement (1)->getChildByName ("parameters")->getStringAttribute ("page"), "zerra_settings");
    EXPECT_EQ (root->getChildElement (2)->getStringAttribute ("user_id"), userId);
    EXPECT_NE (root->getChildElement (2)->getChildByName ("user_properties"), nullptr);

    // The next start sends them first, before anything logged in this run, and deletes the file.
    server.respondWith (200);
    const auto sentBefore = server.getNumRequests();
    {
        GoogleAnalyticsDestination destination (settings(), false);
        destination.logEvent (makeEvent ("application_started", 0));
        destination.startSending();

        ASSERT_EQ (clock->waitForSleep(), 100);
        ASSERT_EQ (server.getNumRequests(), sentBefore + 1);
        const auto lines = linesOf (server.getRequests()[(size_t) sentBefore]);
        ASSERT_EQ (lines.size(), 4);
        EXPECT_TRUE (lines[0].contains ("&ea=earlier&"));
        EXPECT_TRUE (lines[1].endsWith ("&t=pageview&cid=" + juce::String (userId) + "&dh=&dp=zerra_settings"));
        EXPECT_TRUE (lines[2].contains ("&ea=sidebar_visible&ev=0&"));
        EXPECT_TRUE (lines[3].contains ("&ea=application_started&"));
        EXPECT_FALSE (eventsFile().exists()); // read back when the thread started
    }

    EXPECT_FALSE (eventsFile().exists()); // all delivered: nothing to keep
}

TEST_F (DestinationTest, MalformedEventsFileIsRefusedAndReplacedAtTheNextSave)
{
    const std::vector<std::pair<const char*, const char*>> cases {
        { "<events><google_analytics_event name=\"x\"", "refused" },
        { "<other><google_analytics_event name=\"x\"/></other>", "not \"events\"" },
        { "<!DOCTYPE events [<!ENTITY a \"aaaa\">]><events/>", "document type" },
    };

    for (const auto& [content, reason] : cases)
    {
        eventsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (eventsFile().replaceWithText (content));
        const auto requestsBefore = server.getNumRequests();

        {
            GoogleAnalyticsDestination destination (settings());
            ASSERT_EQ (clock->waitForSleep(), 100) << content;
            EXPECT_EQ (server.getNumRequests(), requestsBefore) << content; // nothing restored, nothing sent
            EXPECT_TRUE (eventsFile().existsAsFile()) << content;

            server.respondWith (503);
            destination.logEvent (makeEvent ("kept", 0));
            clock->advance (100);
            ASSERT_EQ (clock->waitForSleep(), 200) << content;
            EXPECT_EQ (server.getNumRequests(), requestsBefore + 1) << content;
        }

        EXPECT_TRUE (log.contains ("refused")) << content;
        EXPECT_TRUE (log.contains (reason)) << content;

        const auto root = juce::parseXML (eventsFile());
        ASSERT_NE (root, nullptr) << content;
        EXPECT_EQ (root->getTagName(), "events");
        ASSERT_EQ (root->getNumChildElements(), 1) << content;
        EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "kept");

        eventsFile().deleteFile();
        server.setHandler (nullptr);
    }
}

TEST_F (DestinationTest, NoRequestAfterLoggingStopped)
{
    GoogleAnalyticsDestination destination (settings());
    ASSERT_EQ (clock->waitForSleep(), 100);
    destination.stopLoggingEvents();

    // The next step takes the batch but sends nothing, and keeps it for the file.
    destination.logEvent (makeEvent ("late", 0));
    clock->advance (100);
    ASSERT_TRUE (clock->waitForSleep().has_value());

    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_EQ (destination.getNumQueuedEvents(), 1);
}

TEST_F (DestinationTest, ShutDownCancelsARequestInFlightWithinTheBoundAndKeepsItsEvents)
{
    // The first answer comes only when the test lets it go, long after the shut-down.
    // The handler outlives this body on the server's thread; the guard lets it go on every way out.
    const auto answer = std::make_shared<juce::WaitableEvent> (true);
    const juce::ScopeGuard releaseAnswer { [answer] { answer->signal(); } };
    server.setHandler ([answer] (const LocalHttpServer::Request&, int index) {
        if (index == 0)
            answer->wait (2 * requestCapMs);
        return LocalHttpServer::Response {};
    });

    // Both bounds far above what a cancel takes, so that only a request left running can reach them.
    auto s = settings();
    s.requestTimeoutMs = 3 * requestCapMs;
    s.stopTimeoutMs = 2 * requestCapMs;
    auto destination = std::make_unique<GoogleAnalyticsDestination> (s, false);
    destination->logEvent (makeEvent ("slow", 0));
    destination->startSending();
    ASSERT_TRUE (server.waitForRequests (1, requestCapMs));

    const auto start = juce::Time::getMillisecondCounter();
    destination.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) requestCapMs / 2);

    const auto root = juce::parseXML (eventsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "slow");

    // None after the stop. The server takes connections in order, so once a request of the test's
    // own is served, anything the destination sent before it has been recorded.
    answer->signal();
    EXPECT_EQ (HttpRequest::get (server.getBaseUrl() + "/probe")->send (requestCapMs).status, 200);
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].path, "/probe");
}

TEST_F (DestinationTest, WithoutAReachableEndpointEventsAreDiscardedAndTheFileLeftAlone)
{
    eventsFile().getParentDirectory().createDirectory();
    std::deque<Event> saved { makeEvent ("earlier", 0) };
    ASSERT_TRUE (AnalyticsEventsFile (eventsFile()).append (saved));
    const auto before = eventsFile().loadFileAsString();

    for (const auto* endpoint : { "", "ftp://127.0.0.1/x", "file:///tmp/batch", "https://" })
    {
        auto s = settings();
        s.endpoint = endpoint;
        s.shutdownGraceMs = 2 * requestCapMs; // not spent when nothing can be sent

        auto destination = std::make_unique<GoogleAnalyticsDestination> (s, false);
        EXPECT_FALSE (destination->isSendingEnabled()) << endpoint;

        for (int i = 0; i < 50; ++i)
            destination->logEvent (makeEvent ("dropped", 0));

        // Nothing piles up: each period takes a batch off the queue.
        destination->startSending();

        for (const auto queued : { 30, 10, 0 })
        {
            ASSERT_EQ (clock->waitForSleep(), 100) << endpoint;
            EXPECT_EQ (destination->getNumQueuedEvents(), queued) << endpoint;
            clock->advance (100);
        }

        const auto start = juce::Time::getMillisecondCounter();
        destination.reset();
        ASSERT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) requestCapMs / 2) << endpoint;
        EXPECT_EQ (eventsFile().loadFileAsString(), before) << endpoint;
    }

    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_TRUE (log.contains ("\"ftp://127.0.0.1/x\" is not an http:// or https:// address"));
}

TEST (GoogleAnalyticsSettings, ComeFromTheEnvironment)
{
    ::setenv ("TESSEL_ANALYTICS_ENDPOINT", "http://127.0.0.1:5", 1);
    ::setenv ("TESSEL_ANALYTICS_TRACKING_ID", "UA-1-2", 1);
    ::unsetenv ("TESSEL_ANALYTICS_APP_ID");

    const auto s = GoogleAnalyticsDestination::Settings::fromEnvironment();
    EXPECT_EQ (s.endpoint, "http://127.0.0.1:5");
    EXPECT_EQ (s.trackingId, "UA-1-2");
    EXPECT_EQ (s.applicationId, "com.corvelinstruments.tessel");

    ::unsetenv ("TESSEL_ANALYTICS_ENDPOINT");
    ::unsetenv ("TESSEL_ANALYTICS_TRACKING_ID");
    EXPECT_TRUE (GoogleAnalyticsDestination::Settings::fromEnvironment().endpoint.isEmpty());
    EXPECT_TRUE (GoogleAnalyticsDestination::getDefaultEventsFile().getFullPathName().endsWith ("/Tessel/analytics_events.xml"));
}
} // namespace
