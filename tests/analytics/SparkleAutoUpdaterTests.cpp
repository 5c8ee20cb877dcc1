#include "update/SparkleAutoUpdater.h"

#include "LocalHttpServer.h"
#include "ComponentSnapshot.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using tessel::test::LocalHttpServer;

juce::String feedWith (std::initializer_list<const char*> versions)
{
    juce::String items;

    for (const auto* version : versions)
        items << "<item><title>Tessel " << version << "</title>"
              << "<enclosure url=\"http://downloads.example.org/tessel-" << version << ".tar.gz\" x:version=\"" << version
              << "\" length=\"1\" type=\"application/octet-stream\"/></item>";

    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:x=\"urn:x\"><channel><title>Tessel</title>"
           + items + "</channel></rss>";
}

const SparkleAutoUpdater::Info info { "Corvel Instruments", "Tessel", "0.12.3" };

// A generous cap for what a real peer or the message loop does: it only ends a failing test.
constexpr int capMs = 20000;

TEST (AppcastVersion, ComparesDottedNumbers)
{
    const std::vector<std::tuple<const char*, const char*, int>> cases {
        { "0.12.3", "0.12.3", 0 }, { "0.12.10", "0.12.9", 1 }, { "1.0", "1.0.0", 0 },
        { "0.13", "0.12.3", 1 },   { "0.9.99", "0.12.3", -1 }, { " 2 ", "1.99.99", 1 },
    };

    for (const auto& [a, b, expected] : cases)
    {
        const auto x = Appcast::parseVersion (a);
        const auto y = Appcast::parseVersion (b);
        ASSERT_TRUE (x.has_value() && y.has_value()) << a << " " << b;
        EXPECT_EQ (Appcast::compareVersions (*x, *y), expected) << a << " vs " << b;
    }

    for (const auto* bad : { "", "1..2", "1.a", "v1.2", "1.2-beta", "1234567890", "1.2.3.4.5.6.7.8.9", "-1" })
        EXPECT_FALSE (Appcast::parseVersion (bad).has_value()) << bad;
}

TEST (Appcast, ReadsItemsAndSkipsUnusableOnes)
{
    const juce::String text = "<rss><channel>"
                              "<item><title>A</title><enclosure url=\"https://e.org/a\" version=\"0.13.0\"/></item>"
                              "<item><title>B</title><link>http://e.org/b</link><version>1.0</version></item>"
                              "<item><title>C</title><enclosure url=\"file:///etc/passwd\" version=\"2.0\"/></item>"
                              "<item><title>D</title><enclosure url=\"http://e.org/d\" version=\"next\"/></item>"
                              "</channel></rss>";

    tessel::test::LogCapture log;
    juce::String error;
    const auto items = Appcast::parse (text, error);
    ASSERT_TRUE (items.has_value()) << error;
    ASSERT_EQ (items->size(), 2u);
    EXPECT_EQ ((*items)[0].version, "0.13.0");
    EXPECT_EQ ((*items)[0].downloadUrl, "https://e.org/a");
    EXPECT_EQ ((*items)[1].downloadUrl, "http://e.org/b");
    EXPECT_TRUE (log.contains ("Update feed item \"C\" skipped: no http or https download address"));
    EXPECT_TRUE (log.contains ("Update feed item \"D\" skipped: no readable version"));

    const auto newest = Appcast::findNewerThan (*items, *Appcast::parseVersion ("0.12.3"));
    ASSERT_TRUE (newest.has_value());
    EXPECT_EQ (newest->title, "B");

    for (const auto* broken : { "", "<html><body/></html>", "<rss/>", "<rss><channel>", "<rss><item/></rss>" })
        EXPECT_FALSE (Appcast::parse (broken, error).has_value()) << broken;
}

struct UpdaterTest : ::testing::Test
{
    tessel::test::LogCapture log;
    LocalHttpServer server;

    juce::String feedUrl() const { return server.getBaseUrl() + "/tessel/appcast.xml"; }
};

TEST_F (UpdaterTest, OffersANewerReleaseOnceOnTheMessageThread)
{
    server.respondWith (200, feedWith ({ "0.12.2", "0.13.0", "0.12.9" }));

    SparkleAutoUpdater updater (feedUrl(), "public key", info);
    std::vector<Appcast::Item> offers;
    updater.onUpdateAvailable = [&] (const Appcast::Item& item) {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        offers.push_back (item);
    };

    updater.checkForUpdatesInBackground();
    updater.checkForUpdatesInBackground(); // one check per run

    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return ! offers.empty(); }, capMs));
    ASSERT_TRUE (tessel::test::pumpUntil ([&] { return ! updater.isChecking(); }, capMs));
    tessel::test::runPendingMessages();

    ASSERT_EQ (offers.size(), 1u);
    EXPECT_EQ (offers[0].version, "0.13.0");
    EXPECT_EQ (offers[0].downloadUrl, "http://downloads.example.org/tessel-0.13.0.tar.gz");

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u); // the feed only: nothing is downloaded
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/tessel/appcast.xml");
}

TEST_F (UpdaterTest, ReadsAFeedSentInChunks)
{
    server.setHandler ([] (const LocalHttpServer::Request&, int) {
        return LocalHttpServer::Response { 200, feedWith ({ "0.12.4" }), "application/rss+xml", true };
    });

    SparkleAutoUpdater updater (feedUrl(), {}, info);
    juce::String offered;
    updater.onUpdateAvailable = [&] (const Appcast::Item& item) { offered = item.version; };
    updater.checkForUpdatesInBackground();

    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return offered.isNotEmpty(); }, capMs));
    EXPECT_EQ (offered, "0.12.4");
}

TEST_F (UpdaterTest, FetchesAnHttpsFeedOnlyWhenTheCertificateIsTrusted)
{
    const tessel::test::TemporaryFolder certificates;
    const auto certificate = tessel::test::TestCertificate::make (certificates.get(), "IP:127.0.0.1");
    ASSERT_TRUE (certificate.has_value());
    LocalHttpServer secure (*certificate);
    ASSERT_TRUE (secure.isListening());
    secure.respondWith (200, feedWith ({ "0.13.0" }));

    for (const bool trusted : { true, false })
    {
        SparkleAutoUpdater updater (secure.getBaseUrl() + "/appcast.xml", {}, info);
        updater.certificateAuthorities = trusted ? certificate->certificate : juce::File();
        juce::String offered;
        updater.onUpdateAvailable = [&] (const Appcast::Item& item) { offered = item.version; };
        updater.checkForUpdatesInBackground();

        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return ! updater.isChecking(); }, capMs));
        tessel::test::runPendingMessages();
        EXPECT_EQ (offered, trusted ? "0.13.0" : "") << (trusted ? "trusted" : "unknown certificate");
    }

    EXPECT_EQ (secure.getNumRequests(), 1);
    EXPECT_TRUE (log.contains ("Update check: no answer from " + secure.getBaseUrl() + "/appcast.xml: SSL certificate problem"))
        << log.getText();
}

TEST_F (UpdaterTest, EqualOrOlderReleasesAndBrokenFeedsOfferNothing)
{
    const std::vector<std::tuple<int, juce::String, const char*>> cases {
        { 200, feedWith ({ "0.12.3" }), "Tessel 0.12.3 is up to date" },
        { 200, feedWith ({ "0.11.9", "0.12.3.0" }), "Tessel 0.12.3 is up to date" },
        { 200, feedWith ({}), "Tessel 0.12.3 is up to date" },
        { 200, "<rss><channel><item>", "refused" },
        { 200, "<html><body>Not here</body></html>", "root element is \"html\", not \"rss\"" },
        { 404, "missing", "answered HTTP status 404" },
        { 200, "<rss><channel/></rss>" + juce::String::repeatedString (" ", Appcast::maximumFeedLength), "larger than" },
    };

    for (const auto& [status, body, logged] : cases)
    {
        server.respondWith (status, body);
        const auto before = server.getNumRequests();

        SparkleAutoUpdater updater (feedUrl(), {}, info);
        bool offered = false;
        updater.onUpdateAvailable = [&] (const Appcast::Item&) { offered = true; };
        updater.checkForUpdatesInBackground();

        ASSERT_TRUE (server.waitForRequests (before + 1, capMs));
        EXPECT_TRUE (tessel::test::pumpUntil ([&] { return ! updater.isChecking(); }, capMs));
        tessel::test::runPendingMessages();

        EXPECT_FALSE (offered) << logged;
        EXPECT_TRUE (log.contains (logged)) << logged << log.getText();
    }
}

TEST_F (UpdaterTest, WithoutAUsableFeedNothingIsFetched)
{
    for (const auto* feed : { "", "ftp://127.0.0.1:9/appcast.xml" })
    {
        SparkleAutoUpdater updater (feed, {}, info);
        updater.checkForUpdatesInBackground();
        EXPECT_FALSE (updater.isChecking()) << feed;
    }

    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_TRUE (log.contains ("is not an http:// or https:// address"));

    ::setenv ("TESSEL_UPDATE_FEED", " http://127.0.0.1:9/appcast.xml ", 1);
    EXPECT_EQ (SparkleAutoUpdater::getFeedAddressFromEnvironment(), "http://127.0.0.1:9/appcast.xml");
    ::unsetenv ("TESSEL_UPDATE_FEED");
    EXPECT_EQ (SparkleAutoUpdater::getFeedAddressFromEnvironment(), "");
}

TEST_F (UpdaterTest, NeitherStartNorQuitWaitsForASlowFeed)
{
    // The feed answers only when the test lets it go, long after the quit.
    // The handler outlives this body on the server's thread; the guard lets it go on every way out.
    const auto answer = std::make_shared<juce::WaitableEvent> (true);
    const juce::ScopeGuard releaseAnswer { [answer] { answer->signal(); } };
    server.setHandler ([answer] (const LocalHttpServer::Request&, int) {
        answer->wait (2 * capMs);
        return LocalHttpServer::Response { 200, feedWith ({ "9.0" }), "application/rss+xml" };
    });

    bool offered = false;
    auto updater = std::make_unique<SparkleAutoUpdater> (feedUrl(), "", info);
    updater->onUpdateAvailable = [&] (const Appcast::Item&) { offered = true; };

    // Both bounds far above what a cancel takes, so that only a wait for the answer can reach them.
    updater->requestTimeoutMs = 3 * capMs;
    updater->stopTimeoutMs = 2 * capMs;

    // The start returns while the answer is still held back: it cannot have waited for it.
    updater->checkForUpdatesInBackground();
    EXPECT_TRUE (updater->isChecking());
    ASSERT_TRUE (server.waitForRequests (1, capMs));

    const auto start = juce::Time::getMillisecondCounter();
    updater.reset(); // cancels the request in flight
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) capMs / 2);

    answer->signal();
    tessel::test::runPendingMessages();
    EXPECT_FALSE (offered);
}

TEST_F (UpdaterTest, DefaultOfferIsAnAlertWithTheVersions)
{
    // The window manager's atoms that a window's protocols need were interned by the test main.
    if (! tessel::test::hasDisplay())
        GTEST_SKIP() << "no display";

    SparkleAutoUpdater::showUpdateAlert ({ "Tessel 0.13.0", "0.13.0", "http://downloads.example.org/t.tar.gz" }, info);

    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (tessel::test::pumpUntil (
        [&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    alert = window;
            return alert != nullptr;
        },
        capMs));

    EXPECT_EQ (alert->getName(), "Update available");
    ASSERT_EQ (alert->getNumButtons(), 2);

    juce::StringArray buttonTexts;
    juce::Button* later = nullptr;

    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            buttonTexts.add (button->getButtonText());
            if (button->getButtonText() == "Later")
                later = button;
        }

    EXPECT_EQ (buttonTexts, juce::StringArray ({ "Open download page", "Later" }));
    ASSERT_NE (later, nullptr);

    tessel::test::runPendingMessages();
    const auto snapshot = alert->createComponentSnapshot (alert->getLocalBounds());
    juce::PNGImageFormat png;
    const auto file = tessel::test::outputFolder().getChildFile ("update_alert.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (png.writeImageToStream (snapshot, out));

    // "Later" closes the alert and opens nothing.
    later->triggerClick();
    EXPECT_TRUE (tessel::test::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == 0; }, capMs));
}
} // namespace
