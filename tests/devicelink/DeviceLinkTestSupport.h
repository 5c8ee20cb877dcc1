#pragma once

#include "vocabulary/Logging.h"

#include "TestSupport.h"

#include <gsl/span>

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tessel::test
{
using Bytes = std::vector<std::byte>;

/** Bytes from hexadecimal text such as "F0 00 21 40"; spaces are ignored. */
inline Bytes hex (const std::string& text)
{
    Bytes out;
    int high = -1;

    for (auto c : text)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c);

        if (digit < 0)
            continue;

        if (high < 0)
            high = digit;
        else
        {
            out.push_back (std::byte ((high << 4) | digit));
            high = -1;
        }
    }

    return out;
}

inline Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

inline Bytes repeat (const Bytes& block, size_t times)
{
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert (out.end(), block.begin(), block.end());
    return out;
}

inline Bytes toBytes (gsl::span<const std::byte> span) { return { span.begin(), span.end() }; }

inline std::string toHex (const Bytes& bytes)
{
    std::string out;
    for (auto b : bytes)
    {
        if (! out.empty())
            out += ' ';
        out += juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase().toStdString();
    }
    return out;
}

/** A stand-in for the connection's BLE device: records every write. */
struct FakeBleDevice
{
    struct Write
    {
        juce::Uuid characteristic;
        Bytes bytes;
        bool withResponse;
    };

    void write (const juce::Uuid& uuid, gsl::span<const std::byte> data, bool withResponse)
    {
        writes.push_back ({ uuid, toBytes (data), withResponse });
    }

    std::vector<Write> writes;
};

/** Installs a log file for one test, so that what reaches Logging::logMessage can be read back. */
struct LogCapture
{
    LogCapture()
        : logger (Logging::createLogFile (folder.get()))
    {
        juce::Logger::setCurrentLogger (logger.get());
    }
    ~LogCapture() { juce::Logger::setCurrentLogger (nullptr); }

    juce::String text() const
    {
        return logger->getLogFile().loadFileAsString().fromFirstOccurrenceOf ("Tessel logfile", false, false);
    }

    TemporaryFolder folder;
    std::unique_ptr<juce::FileLogger> logger;
};
} // namespace tessel::test
