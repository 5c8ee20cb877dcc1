#pragma once

#include "update/Appcast.h"
#include "platform/HttpRequest.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** The application's update check.

    One check per run, in the background: it fetches the appcast feed, looks for a release newer
    than the running version and offers it to the user. It never downloads or installs anything:
    the offer only leads to the download page in the user's browser, when the user agrees.

    With no feed address, or one that is not an http:// or https:// address, it does nothing. Neither the check nor its answer ever holds up start-up; quitting cancels a request in
    flight and waits for the thread at most a bounded time.

    Threads: the check runs on a thread of its own. The request and the stop flag are guarded by
    requestLock, so the destructor's cancel cannot miss a request being created. The found item is
    handed to the message thread under resultLock and delivered there by an AsyncUpdater; the
    destructor stops the thread before the AsyncUpdater base is destroyed, which cancels a pending
    delivery.
*/
class SparkleAutoUpdater : private juce::Thread
    , private juce::AsyncUpdater
{
public:
    struct Info
    {
        juce::String company;
        juce::String applicationName;
        juce::String version;
    };

    /** feedAddress: the appcast address ("" turns checking off). The public key is accepted for the
        caller's sake and not used: nothing is downloaded, so nothing is verified. The record's
        version is the one the feed is compared with, its name is shown in the offer. */
    SparkleAutoUpdater (const juce::String& feedAddress, const juce::String& publicKey, Info info);
    ~SparkleAutoUpdater() override;

    /** Starts the one check of this run; later calls do nothing. Returns at once. */
    void checkForUpdatesInBackground();

    /** Called on the message thread when the feed offers a newer release. When unset, an
        asynchronous alert offers to open the download page. */
    std::function<void (const Appcast::Item&)> onUpdateAvailable;

    /** True while the check's thread runs. */
    bool isChecking() const { return isThreadRunning(); }

    /** The feed address from the environment variable TESSEL_UPDATE_FEED, or "" when unset. */
    static juce::String getFeedAddressFromEnvironment();

    /** The alert that offers a release: "Update available", with "Open download page" and "Later". */
    static void showUpdateAlert (const Appcast::Item& item, const Info& info);

    /** Connection and answer time-out of the feed request, and the longest wait at destruction. */
    int requestTimeoutMs = 10000;
    int stopTimeoutMs = 1000;
    /** A PEM file of the certificate authorities trusted in place of the system's store; tests set
        it for a certificate of their own. Set it before the check starts. */
    juce::File certificateAuthorities;

private:
    void run() override;
    void handleAsyncUpdate() override;

    std::optional<juce::MemoryBlock> fetchFeed();

    const juce::String feedAddress;
    const Info info;
    bool checkRequested = false; // message thread only

    juce::CriticalSection requestLock;
    bool stopping = false;                         // guarded by requestLock
    std::unique_ptr<HttpRequest> request; // replaced under requestLock, by the check's thread only

    juce::CriticalSection resultLock;
    std::optional<Appcast::Item> result; // guarded by resultLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparkleAutoUpdater)
};
