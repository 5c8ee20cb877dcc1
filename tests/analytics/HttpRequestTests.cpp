#include "platform/HttpRequest.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
using tessel::test::LocalHttpServer;
using tessel::test::TestCertificate;

// A generous time-out for requests that should be answered: it only ends a failing test.
constexpr int capMs = 20000;

/** Certificates made once for this test program: one for the loopback address, one for a name
    the loopback address does not have. */
struct Certificates
{
    tessel::test::TemporaryFolder forAddress, forOtherName;
    std::optional<TestCertificate> loopback = TestCertificate::make (forAddress.get(), "IP:127.0.0.1");
    std::optional<TestCertificate> otherName = TestCertificate::make (forOtherName.get(), "DNS:tessel.invalid");

    static const Certificates& get()
    {
        static const Certificates certificates;
        return certificates;
    }
};

TEST (HttpRequest, AnswersOverHttpAndOverHttpsWithATrustedCertificateOnly)
{
    const auto& certificates = Certificates::get();
    ASSERT_TRUE (certificates.loopback.has_value() && certificates.otherName.has_value());

    struct Case
    {
        const char* name;
        const TestCertificate* serverCertificate; // none: plain HTTP
        juce::File trusted;                       // none: the system's store
        int status;
        const char* error;
    };

    const std::vector<Case> cases {
        { "plain http", nullptr, {}, 200, "" },
        { "https, certificate trusted", &*certificates.loopback, certificates.loopback->certificate, 200, "" },
        { "https, certificate unknown", &*certificates.loopback, {}, 0, "certificate" },
        { "https, certificate of another name", &*certificates.otherName, certificates.otherName->certificate, 0, "target host name" },
    };

    for (const auto& c : cases)
    {
        auto server = c.serverCertificate != nullptr ? std::make_unique<LocalHttpServer> (*c.serverCertificate)
                                                     : std::make_unique<LocalHttpServer>();
        ASSERT_TRUE (server->isListening()) << c.name;
        server->respondWith (200, "hello");

        auto get = HttpRequest::get (server->getBaseUrl() + "/feed.xml");
        get->setCertificateAuthorities (c.trusted);
        const auto response = get->send (capMs, 100);

        EXPECT_EQ (response.status, c.status) << c.name;
        EXPECT_EQ (response.body.toString(), c.status == 200 ? "hello" : "") << c.name;
        EXPECT_TRUE (response.error.contains (c.error)) << c.name << ": " << response.error;
        EXPECT_EQ (server->getNumRequests(), c.status == 200 ? 1 : 0) << c.name;
    }
}

TEST (HttpRequest, BodiesOverTheLimitAreNotKept)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());

    const std::vector<std::tuple<const char*, bool, size_t, bool>> cases {
        // body, chunked, limit, too large
        { "hello", false, 5, false }, { "hello", false, 4, true }, { "hello", true, 5, false },
        { "hello", true, 4, true },   { "", false, 5, false },     { "", true, 0, false },
    };

    for (const auto& [body, chunked, limit, tooLarge] : cases)
    {
        server.setHandler ([body = body, chunked = chunked] (const LocalHttpServer::Request&, int)
                           { return LocalHttpServer::Response { 200, body, "text/plain", chunked }; });

        const auto response = HttpRequest::get (server.getBaseUrl())->send (capMs, limit);
        EXPECT_EQ (response.status, 200);
        EXPECT_EQ (response.bodyTooLarge, tooLarge) << body << " " << chunked << " " << limit;
        EXPECT_EQ (response.body.toString(), tooLarge ? "" : body) << body << " " << chunked << " " << limit;
    }
}

TEST (HttpRequest, PostSendsItsBodyAndKeepsTheStatus)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.respondWith (503, "busy");

    // Over 1 kB, which curl would otherwise announce with "Expect: 100-continue" and then wait up
    // to a second for an answer this server never gives.
    const juce::String body = juce::String::repeatedString ("v=1&t=event\n", 200);
    const auto response = HttpRequest::post (server.getBaseUrl() + "/batch", "text/plain; charset=utf-8", body)->send (capMs);

    EXPECT_EQ (response.status, 503);
    ASSERT_EQ (server.getNumRequests(), 1);
    const auto request = server.getRequests()[0];
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/batch");
    EXPECT_EQ (request.headers["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_FALSE (request.headers.containsKey ("Expect"));
    EXPECT_EQ (request.body, body);
}

TEST (HttpRequest, ASlowAnswerEndsAtTheTimeOutOrAtOnceOnCancel)
{
    const auto& certificates = Certificates::get();
    ASSERT_TRUE (certificates.loopback.has_value());

    for (const bool secure : { false, true })
    {
        // Each answer waits until the test lets it go (at the latest after two caps).
        std::array<juce::WaitableEvent, 2> answer;
        auto server = secure ? std::make_unique<LocalHttpServer> (*certificates.loopback) : std::make_unique<LocalHttpServer>();
        ASSERT_TRUE (server->isListening());
        server->setHandler ([&answer] (const LocalHttpServer::Request&, int index)
                            {
                                answer[(size_t) juce::jmin (index, 1)].wait (2 * capMs);
                                return LocalHttpServer::Response {};
                            });

        // The time-out bounds the whole request: it ends long before the held answer.
        auto timed = HttpRequest::get (server->getBaseUrl());
        timed->setCertificateAuthorities (certificates.loopback->certificate);
        const auto start = juce::Time::getMillisecondCounter();
        const auto timedOut = timed->send (200, 100);
        EXPECT_EQ (timedOut.status, 0) << secure;
        EXPECT_TRUE (timedOut.error.containsIgnoreCase ("time")) << secure << ": " << timedOut.error;
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) capMs / 2) << secure;
        answer[0].signal();

        // A cancel from another thread ends the wait at once, long before the time-out.
        auto cancelled = HttpRequest::get (server->getBaseUrl());
        cancelled->setCertificateAuthorities (certificates.loopback->certificate);
        std::atomic<juce::uint32> cancelledAt { 0 };
        std::thread canceller ([&]
                               {
                                   server->waitForRequests (2, capMs);
                                   cancelledAt = juce::Time::getMillisecondCounter();
                                   cancelled->cancel();
                               });
        const auto response = cancelled->send (3 * capMs, 100);
        const auto returnedAt = juce::Time::getMillisecondCounter();
        canceller.join();
        answer[1].signal();

        EXPECT_EQ (response.status, 0) << secure;
        EXPECT_EQ (response.error, "cancelled") << secure;
        EXPECT_LT (returnedAt - cancelledAt, (juce::uint32) capMs / 2) << secure;
        EXPECT_EQ (server->getNumRequests(), 2) << secure;
    }
}
} // namespace
