#include "update/SparkleAutoUpdater.h"

#include "platform/Logging.h"

#include <juce_gui_basics/juce_gui_basics.h>

SparkleAutoUpdater::SparkleAutoUpdater (const juce::String& feed, const juce::String&, Info infoToUse)
    : juce::Thread ("UpdateCheckThread")
    , feedAddress (feed.trim())
    , info (std::move (infoToUse))
{
}

SparkleAutoUpdater::~SparkleAutoUpdater()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock lock (requestLock);
        stopping = true;

        if (request != nullptr)
            request->cancel();
    }

    stopThread (stopTimeoutMs);
    cancelPendingUpdate();
}

juce::String SparkleAutoUpdater::getFeedAddressFromEnvironment()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSEL_UPDATE_FEED", {}).trim();
}

void SparkleAutoUpdater::checkForUpdatesInBackground()
{
    if (checkRequested || feedAddress.isEmpty())
        return;

    checkRequested = true;

    if (! HttpRequest::isSupportedAddress (feedAddress))
    {
        Logging::logMessage ("Update feed \"{}\" is not an http:// or https:// address; no update check",
                             feedAddress);
        return;
    }

    startThread();
}

std::optional<juce::MemoryBlock> SparkleAutoUpdater::fetchFeed()
{
    HttpRequest* get = nullptr;

    {
        const juce::ScopedLock lock (requestLock);

        if (stopping)
            return {};

        request = HttpRequest::get (feedAddress);
        request->setCertificateAuthorities (certificateAuthorities);
        get = request.get();
    }

    // Only this thread replaces the request, and the destructor stops this thread before it goes.
    auto response = get->send (requestTimeoutMs, (size_t) Appcast::maximumFeedLength);

    if (threadShouldExit())
        return {};

    if (response.status == 0)
    {
        Logging::logMessage ("Update check: no answer from {}: {}", feedAddress, response.error);
        return {};
    }

    if (response.status < 200 || response.status >= 300)
    {
        Logging::logMessage ("Update check: {} answered HTTP status {}", feedAddress, response.status);
        return {};
    }

    if (response.bodyTooLarge)
    {
        Logging::logMessage ("Update feed {} refused: larger than {} bytes", feedAddress, Appcast::maximumFeedLength);
        return {};
    }

    return std::move (response.body);
}

void SparkleAutoUpdater::run()
{
    const auto feed = fetchFeed();

    if (! feed.has_value() || threadShouldExit())
        return;

    juce::String error;
    const auto items = Appcast::parse (feed->getData(), feed->getSize(), error);

    if (! items.has_value())
    {
        Logging::logMessage ("Update feed {} refused: {}", feedAddress, error);
        return;
    }

    const auto current = Appcast::parseVersion (info.version);

    if (! current.has_value())
    {
        Logging::logMessage ("Update check: the running version \"{}\" is not readable", info.version);
        return;
    }

    const auto newer = Appcast::findNewerThan (*items, *current);

    if (! newer.has_value())
    {
        Logging::logMessage ("Update check: {} {} is up to date", info.applicationName, info.version);
        return;
    }

    Logging::logMessage ("Update check: {} {} is available", info.applicationName, newer->version);

    {
        const juce::ScopedLock lock (resultLock);
        result = newer;
    }

    triggerAsyncUpdate();
}

void SparkleAutoUpdater::handleAsyncUpdate()
{
    std::optional<Appcast::Item> item;

    {
        const juce::ScopedLock lock (resultLock);
        std::swap (item, result);
    }

    if (! item.has_value())
        return;

    if (onUpdateAvailable != nullptr)
        onUpdateAvailable (*item);
    else
        showUpdateAlert (*item, info);
}

void SparkleAutoUpdater::showUpdateAlert (const Appcast::Item& item, const Info& appInfo)
{
    const auto message = appInfo.applicationName + " " + item.version + " is available. You have "
                         + appInfo.version + ".\n\nOpen the download page in your browser?";
    const auto address = item.downloadUrl;

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, "Update available", message,
                                        "Open download page", "Later", nullptr,
                                        juce::ModalCallbackFunction::create ([address] (int choice) {
                                            if (choice == 1)
                                                juce::URL (address).launchInDefaultBrowser();
                                        }));
}
