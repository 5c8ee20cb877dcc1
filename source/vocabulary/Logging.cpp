#include "vocabulary/Logging.h"

#include "platform/XdgFolders.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace Logging
{
namespace
{
constexpr auto applicationName = "Tessel";
constexpr auto welcomeText = "Tessel logfile";

void writeLine (juce::Time time, const juce::String& text)
{
    // The current-logger pointer is set and cleared on the message thread while no audio callback
    // runs (the processor owns the logger); FileLogger::logMessage serialises writers under its own lock.
    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
        fileLogger->logMessage (formatTimeStamp (time) + text);
}

/** Lines handed over from a real-time thread. A single-producer, single-consumer ring of fixed-size
    slots: the producer (the audio thread) fills the slot at the write position and then publishes it
    through the AbstractFifo's atomic write index (release); the consumer (the message thread) sees it
    through the same index (acquire), writes it to the file and frees the slot. Nothing allocates and
    neither side waits for the other. */
class DeferredLines
{
public:
    void push (std::string_view text) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        slot.time = juce::Time::currentTimeMillis();
        slot.length = std::min (text.size(), maxDeferredLineBytes);

        // A cut text ends before a split multi-byte character.
        if (slot.length < text.size())
            while (slot.length > 0 && (static_cast<unsigned char> (text[slot.length]) & 0xc0) == 0x80)
                --slot.length;

        std::copy_n (text.data(), slot.length, slot.text.data());
    }

    void flush()
    {
        for (;;)
        {
            const auto scope = fifo.read (1);

            if (scope.blockSize1 + scope.blockSize2 == 0)
                break;

            const auto& slot = slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            writeLine (juce::Time (slot.time), juce::String::fromUTF8 (slot.text.data(), (int) slot.length));
        }

        if (const auto lost = dropped.exchange (0, std::memory_order_relaxed); lost > 0)
            writeLine (juce::Time::getCurrentTime(),
                       juce::String (fmt::format ("{} log lines from the audio thread were dropped", lost)));
    }

private:
    static constexpr int numSlots = 16;

    struct Slot
    {
        juce::int64 time = 0;
        size_t length = 0;
        std::array<char, maxDeferredLineBytes> text {};
    };

    juce::AbstractFifo fifo { numSlots };
    std::array<Slot, (size_t) numSlots> slots {};
    std::atomic<int> dropped { 0 };
};

DeferredLines& deferredLines()
{
    static DeferredLines lines;
    return lines;
}
} // namespace

juce::String formatTimeStamp (juce::Time time)
{
    return time.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (time.getMilliseconds()) + " - ";
}

void logMessage (const juce::String& text)
{
    // Lines queued by the audio thread go first, so the file keeps their order relative to this one.
    if (juce::MessageManager::existsAndIsCurrentThread())
        flushDeferredMessages();

    writeLine (juce::Time::getCurrentTime(), text);
}

void logFromRealtimeThread (std::string_view utf8Text) noexcept
{
    deferredLines().push (utf8Text);
}

void flushDeferredMessages()
{
    deferredLines().flush();
}

juce::String treeToLogText (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.dtd = {};
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return xml->toString (format);
}

juce::File getLogFolder()
{
    return XdgFolders::getStateHome().getChildFile (XdgFolders::vendorFolderName);
}

std::unique_ptr<juce::FileLogger> createLogFile (const juce::File& folder, juce::Time startTime)
{
    if (! folder.createDirectory())
        return nullptr;

    const auto root = juce::String (applicationName) + startTime.formatted ("%Y-%m-%d_%H-%M-%S");
    const auto file = folder.getNonexistentChildFile (root, ".log", true);
    return std::make_unique<juce::FileLogger> (file, welcomeText, 0);
}
} // namespace Logging
