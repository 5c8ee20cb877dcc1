#pragma once

#include "processor/AlertPresenter.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Opening web pages in the user's default browser: `xdg-open` with the address as its one argument
    (no shell in between). Tests put in an opener of their own. Message thread only. */
namespace Browser
{
inline const juce::URL makerWebSite { "https://www.corvel-instruments.com/" };
inline const juce::URL bluetoothHelpPage { "https://help.corvel-instruments.com/hc/articles/bluetooth-troubleshooting" };

using Opener = std::function<void (const juce::URL&)>;

/** Where the user hears that no browser opened a page: the alert presenter of the moment, or null
    once the one who asked has gone. Asked on the message thread, when the failure is known. */
using PresenterSource = std::function<AlertPresenter*()>;

/** Opens the address; returns at once. When no browser opens it (xdg-open is not on the PATH, or it
    ends with an error: it found no browser), the log says why and the user is told, with the address
    to open by hand, through the presenter the source gives then (none: the log alone). xdg-open is
    followed until it ends, however long it runs (a browser it starts may keep it until closed), and
    reaped then. */
void open (const juce::URL& url, PresenterSource tellUser = {});

/** Replaces the opener (an empty one restores xdg-open); returns the previous one. */
Opener setOpener (Opener opener);
} // namespace Browser
