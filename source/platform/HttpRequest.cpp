#include "platform/HttpRequest.h"

#include <curl/curl.h>

namespace
{
/** curl's global state, set up once for the process before the first transfer (and never torn
    down: a request may still be cancelled while static objects go). */
bool curlIsReady()
{
    static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}
} // namespace

struct HttpRequest::Handles
{
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    bool added = false;
    char error[CURL_ERROR_SIZE] {};

    Handles()
    {
        if (curlIsReady())
        {
            easy = curl_easy_init();
            multi = curl_multi_init();
        }
    }

    ~Handles()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);

        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);

        curl_slist_free_all (headers);
    }

    bool isValid() const noexcept { return easy != nullptr && multi != nullptr; }
};

std::unique_ptr<HttpRequest> HttpRequest::post (const juce::String& address, const juce::String& contentType,
                                                const juce::String& body)
{
    return std::unique_ptr<HttpRequest> (new HttpRequest (false, address, contentType, body));
}

std::unique_ptr<HttpRequest> HttpRequest::get (const juce::String& address)
{
    return std::unique_ptr<HttpRequest> (new HttpRequest (true, address, {}, {}));
}

HttpRequest::HttpRequest (bool get, const juce::String& url, const juce::String& type, const juce::String& text)
    : handles (std::make_unique<Handles>())
    , isGet (get)
    , address (url)
    , contentType (type)
    , body (text.toRawUTF8(), text.getNumBytesAsUTF8())
{
}

HttpRequest::~HttpRequest() = default;

bool HttpRequest::isSupportedAddress (const juce::String& address)
{
    return (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://"))
           && juce::URL (address).getDomain().isNotEmpty() && ! address.containsAnyOf (" \t\r\n");
}

void HttpRequest::cancel() noexcept
{
    cancelled = true;

    // Safe from any thread while the multi handle lives, also while send() waits in it.
    if (handles->multi != nullptr)
        curl_multi_wakeup (handles->multi);
}

size_t HttpRequest::receive (char* data, size_t size, size_t count, void* user)
{
    auto& request = *static_cast<HttpRequest*> (user);
    const auto numBytes = size * count;

    // A POST needs the status only: the first byte of the answer's body ends the transfer.
    if (request.statusIsEnough)
        return 0;

    if (request.received.getSize() + numBytes > request.bodyLimit)
    {
        request.overLimit = true;
        return 0;
    }

    request.received.append (data, numBytes);
    return numBytes;
}

HttpRequest::Response HttpRequest::send (int timeoutMs, size_t maximumBodyBytes)
{
    Response response;

    if (cancelled || ! handles->isValid() || ! isSupportedAddress (address))
    {
        response.error = cancelled ? "cancelled" : "the request could not be made";
        return response;
    }

    auto* easy = handles->easy;
    const auto timeout = (long) juce::jmax (1, timeoutMs);
    bodyLimit = maximumBodyBytes;
    statusIsEnough = ! isGet;

    curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L); // the transfer runs on a thread of its own
    curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, "Tessel");
    curl_easy_setopt (easy, CURLOPT_ERRORBUFFER, handles->error);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &HttpRequest::receive);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, this);

    if (certificateAuthorities != juce::File())
        curl_easy_setopt (easy, CURLOPT_CAINFO, certificateAuthorities.getFullPathName().toRawUTF8());

    if (isGet)
    {
        curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maximumBodyBytes);
    }
    else
    {
        // Without "Expect:", a body over 1 kB would first wait up to a second for a "100 Continue".
        handles->headers = curl_slist_append (handles->headers, ("Content-Type: " + contentType).toRawUTF8());
        handles->headers = curl_slist_append (handles->headers, "Expect:");
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, handles->headers);
        curl_easy_setopt (easy, CURLOPT_POST, 1L);
        curl_easy_setopt (easy, CURLOPT_POSTFIELDS, body.getData());
        curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
    }

    handles->added = curl_multi_add_handle (handles->multi, easy) == CURLM_OK;

    if (! handles->added)
    {
        response.error = "the request could not be made";
        return response;
    }

    auto result = CURLE_OK;

    for (;;)
    {
        if (cancelled)
        {
            response.error = "cancelled";
            return response;
        }

        int running = 0;

        if (curl_multi_perform (handles->multi, &running) != CURLM_OK)
        {
            response.error = "the transfer failed";
            return response;
        }

        if (running == 0)
            break;

        // curl shortens this wait to its own time-outs; cancel() ends it at once.
        curl_multi_poll (handles->multi, nullptr, 0, 1000, nullptr);
    }

    int queued = 0;

    while (auto* message = curl_multi_info_read (handles->multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;

    long code = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code);
    const auto status = code >= 100 && code <= 599 ? (int) code : 0;

    const auto stoppedAfterStatus = ! isGet && result == CURLE_WRITE_ERROR && ! overLimit;
    const auto tooLarge = isGet && (overLimit || result == CURLE_FILESIZE_EXCEEDED);

    if (status != 0 && (result == CURLE_OK || stoppedAfterStatus || tooLarge))
    {
        response.status = status;
        response.bodyTooLarge = tooLarge;

        if (isGet && ! tooLarge)
            response.body = std::move (received);

        return response;
    }

    response.error = handles->error[0] != 0 ? juce::String (handles->error) : juce::String (curl_easy_strerror (result));
    return response;
}
