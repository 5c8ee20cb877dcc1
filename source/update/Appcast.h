#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The update feed: an RSS 2.0 document whose items announce releases.

    <rss version="2.0">
      <channel>
        <item>
          <title>Tessel 0.13.0</title>
          <link>http://example.org/tessel/0.13.0.html</link>          (optional)
          <enclosure url="http://example.org/tessel-0.13.0.tar.gz" version="0.13.0"/>
        </item>
      </channel>
    </rss>

    The version is the enclosure's attribute "version" (also with a namespace prefix, "x:version"), or
    else a child element of the item with that name. A version is dotted decimal numbers ("0.12.3").
    The download address is the enclosure's "url", or else the item's "link"; only http and https
    addresses are taken. Items without a readable version or address are skipped with a log line.
*/
class Appcast
{
public:
    struct Item
    {
        juce::String title;
        juce::String version;
        juce::String downloadUrl;
    };

    using Version = std::vector<int>;

    /** The feed's usable items, in feed order; nothing, with the reason, when the bytes are no feed. */
    static std::optional<std::vector<Item>> parse (const void* data, size_t numBytes, juce::String& error);

    /** The same for a text already in memory. */
    static std::optional<std::vector<Item>> parse (const juce::String& text, juce::String& error)
    {
        return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
    }

    /** "1.2.3" → {1, 2, 3}; nothing for an empty text, a part that is not a number of at most nine
        digits, or more than eight parts. */
    static std::optional<Version> parseVersion (const juce::String& text);

    /** Negative, zero or positive as a is older than, equal to or newer than b; missing trailing
        parts count as 0 ("1.2" equals "1.2.0"). */
    static int compareVersions (const Version& a, const Version& b);

    /** The newest item whose version is above the current one, if any. */
    static std::optional<Item> findNewerThan (const std::vector<Item>& items, const Version& current);

    /** Feeds larger than this are refused unread. */
    static constexpr int maximumFeedLength = 1024 * 1024;
};
