#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** One HTTP or HTTPS request made through libcurl: a POST answered by its status, or a GET whose
    body is read as well.

    HTTPS checks the server's certificate chain and host name, against the system's certificate
    store unless setCertificateAuthorities names a file to trust instead. The time-out bounds the
    whole request, the host-name lookup included. The transfer runs on curl's multi interface, and
    cancel() wakes its wait, so a cancel takes effect within milliseconds in every phase. Only http
    and https are spoken, redirects are not followed, and the proxy variables of the environment are
    honoured as curl reads them.

    Threads: send() runs on one thread; cancel() may be called from any other while the request
    lives, and only sets a flag and wakes the transfer.
*/
class HttpRequest
{
public:
    struct Response
    {
        int status = 0;            // 100..599, or 0 when there was no (usable) answer
        juce::MemoryBlock body;    // GET only: the body (transfer coding undone)
        bool bodyTooLarge = false; // GET only: the body exceeded the limit and was not kept
        juce::String error;        // why there was no answer, when status is 0
    };

    static std::unique_ptr<HttpRequest> post (const juce::String& address, const juce::String& contentType,
                                              const juce::String& body);
    static std::unique_ptr<HttpRequest> get (const juce::String& address);

    ~HttpRequest();

    /** True for an http:// or https:// address with a host. */
    static bool isSupportedAddress (const juce::String& address);

    /** A PEM file of the certificate authorities to trust in place of the system's store (tests
        use it for a certificate they made); a default-constructed file keeps the system's store. */
    void setCertificateAuthorities (const juce::File& file) { certificateAuthorities = file; }

    /** Connects, sends and reads the answer, for at most timeoutMs in all. A POST keeps only the
        status; a GET keeps at most maximumBodyBytes of body. Call once. */
    Response send (int timeoutMs, size_t maximumBodyBytes = 0);

    /** Makes a send() in progress, or one still to come, give up with status 0. */
    void cancel() noexcept;

private:
    HttpRequest (bool isGet, const juce::String& address, const juce::String& contentType, const juce::String& body);

    static size_t receive (char* data, size_t size, size_t count, void* request);

    struct Handles;
    std::unique_ptr<Handles> handles; // made in the constructor, so cancel() always has a transfer to wake

    const bool isGet;
    const juce::String address;
    const juce::String contentType;
    const juce::MemoryBlock body;
    juce::File certificateAuthorities;

    // Written by receive() on the thread that runs send().
    juce::MemoryBlock received;
    size_t bodyLimit = 0;
    bool overLimit = false;
    bool statusIsEnough = false;

    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (HttpRequest)
};
