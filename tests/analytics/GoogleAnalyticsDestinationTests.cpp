#include "TesselVersion.h"
#include "analytics/GoogleAnalyticsDestination.h"

#include "LocalHttpServer.h"
#include "LogCapture.h"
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

struct DestinationTest : ::testing::Test
{
    tessel::test::TemporaryFolder folder;
    tessel::test::LogCapture log;
    LocalHttpServer server;

    juce::File eventsFile() const { return folder.getChildFile ("Tessel").getChildFile ("analytics_events.xml"); }

    GoogleAnalyticsDestination::Settings settings() const
    {
        GoogleAnalyticsDestination::Settings s;
        s.endpoint = server.getBaseUrl();
        s.eventsFile = eventsFile();
        s.initialBatchPeriodMs = 100;
        s.maximumBatchPeriodMs = 400;
        s.shutdownGraceMs = 0;
        s.requestTimeoutMs = 3000;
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

    ASSERT_TRUE (server.waitForRequests (3, 5000));
    juce::Thread::sleep (400); // several more periods: nothing else may follow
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

        // One batch per period.
        if (r > 0)
        {
            EXPECT_GE (requests[r].receivedAt - requests[r - 1].receivedAt, 90u);
        }
    }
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

    ASSERT_TRUE (server.waitForRequests (4, 15000));
    const auto requests = server.getRequests();

    // The same batch each time, after waits of 200, 400 and 400 ms (the ceiling, not 800).
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ (requests[i].body, requests[0].body);

    EXPECT_GE (requests[1].receivedAt - requests[0].receivedAt, 190u);
    EXPECT_GE (requests[2].receivedAt - requests[1].receivedAt, 390u);
    EXPECT_GE (requests[3].receivedAt - requests[2].receivedAt, 390u);

    // Delivered: the period goes back to its start and nothing is sent again.
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return destination.getCurrentBatchPeriod() == 100; }, 2000));
    juce::Thread::sleep (300);
    EXPECT_EQ (server.getNumRequests(), 4);
    EXPECT_TRUE (log.contains ("HTTP status 503"));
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
        const auto requestsBefore = secure.getNumRequests();
        const auto refusalsBefore = secure.getNumFailedHandshakes();

        GoogleAnalyticsDestination destination (s);
        destination.logEvent (makeEvent ("secure", 0));

        if (trusted)
        {
            ASSERT_TRUE (secure.waitForRequests (requestsBefore + 1, 3000));
            const auto request = secure.getRequests().back();
            EXPECT_EQ (request.path, "/batch");
            EXPECT_TRUE (request.body.contains ("&ea=secure&"));
        }
        else
        {
            // The system's store does not know the test's certificate: the client refuses the
            // server, nothing is delivered, and the batch waits with back-off like any failure.
            EXPECT_TRUE (tessel::test::pumpUntil ([&] { return destination.getCurrentBatchPeriod() == 400; }, 3000));
            EXPECT_EQ (secure.getNumRequests(), requestsBefore);
            EXPECT_GE (secure.getNumFailedHandshakes(), refusalsBefore + 2);
        }
    }
}

TEST_F (DestinationTest, NoAnswerDoublesThePeriodUpToTheCeiling)
{
    auto s = settings();
    s.endpoint = "http://127.0.0.1:1"; // nothing listens on the loopback's port 1: refused at once
    GoogleAnalyticsDestination destination (s);
    destination.logEvent (makeEvent ("zerra_connected", 0));

    std::vector<int> periods;
    EXPECT_TRUE (tessel::test::pumpUntil (
        [&] {
            const auto period = destination.getCurrentBatchPeriod();
            if (periods.empty() || periods.back() != period)
                periods.push_back (period);
            return period == 400;
        },
        3000));

    EXPECT_EQ (periods, (std::vector<int> { 100, 200, 400 }));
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
        GoogleAnalyticsDestination destination (s, false);
        destination.logEvent (makeEvent ("bad", 0));
        destination.startSending();

        ASSERT_TRUE (errorServer.waitForRequests (1, 3000));
        destination.logEvent (makeEvent ("good", 0));
        ASSERT_TRUE (errorServer.waitForRequests (2, 3000));

        // The refused batch is not sent again: the next request holds only the new event.
        const auto requests = errorServer.getRequests();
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
        ASSERT_TRUE (server.waitForRequests (1, 3000));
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

        ASSERT_TRUE (server.waitForRequests (sentBefore + 1, 3000));
        const auto lines = linesOf (server.getRequests()[(size_t) sentBefore]);
        ASSERT_EQ (lines.size(), 4);
        EXPECT_TRUE (lines[0].contains ("&ea=earlier&"));
        EXPECT_TRUE (lines[1].endsWith ("&t=pageview&cid=" + juce::String (userId) + "&dh=&dp=zerra_settings"));
        EXPECT_TRUE (lines[2].contains ("&ea=sidebar_visible&ev=0&"));
        EXPECT_TRUE (lines[3].contains ("&ea=application_started&"));
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return ! eventsFile().exists(); }, 1000));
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
            juce::Thread::sleep (250);
            EXPECT_EQ (server.getNumRequests(), requestsBefore) << content; // nothing restored, nothing sent
            EXPECT_TRUE (eventsFile().existsAsFile()) << content;

            server.respondWith (503);
            destination.logEvent (makeEvent ("kept", 0));
            ASSERT_TRUE (server.waitForRequests (requestsBefore + 1, 3000));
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
    destination.stopLoggingEvents();

    destination.logEvent (makeEvent ("late", 0));
    juce::Thread::sleep (500);

    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (DestinationTest, ShutDownCancelsARequestInFlightWithinTheBoundAndKeepsItsEvents)
{
    server.setHandler ([] (const LocalHttpServer::Request&, int) {
        juce::Thread::sleep (2500); // an answer that would come far too late
        return LocalHttpServer::Response {};
    });

    auto destination = std::make_unique<GoogleAnalyticsDestination> (settings());
    destination->logEvent (makeEvent ("slow", 0));
    ASSERT_TRUE (server.waitForRequests (1, 3000));

    const auto start = juce::Time::getMillisecondCounter();
    destination.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1500u);

    const auto root = juce::parseXML (eventsFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("name"), "slow");

    juce::Thread::sleep (300);
    EXPECT_EQ (server.getNumRequests(), 1); // none after the stop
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
        s.shutdownGraceMs = 1000; // not spent when nothing can be sent

        const auto start = juce::Time::getMillisecondCounter();
        {
            GoogleAnalyticsDestination destination (s);
            EXPECT_FALSE (destination.isSendingEnabled()) << endpoint;

            for (int i = 0; i < 50; ++i)
                destination.logEvent (makeEvent ("dropped", 0));

            juce::Thread::sleep (300);
        }
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 900u) << endpoint;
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
