#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opening web pages in the user's default browser: `xdg-open` with the address as its one argument
    (no shell in between). Tests put in an opener of their own. Message thread only. */
namespace Browser
{
inline const juce::URL makerWebSite { "https://www.corvel-instruments.com/" };
inline const juce::URL bluetoothHelpPage { "https://help.corvel-instruments.com/hc/articles/bluetooth-troubleshooting" };

using Opener = std::function<void (const juce::URL&)>;

/** Opens the address; returns at once. */
void open (const juce::URL& url);

/** Replaces the opener (an empty one restores xdg-open); returns the previous one. */
Opener setOpener (Opener opener);
} // namespace Browser
