#pragma once

#include "vocabulary/Identifiers.h"
#include "vocabulary/Logging.h"

#include "TestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tessel::test
{
using Bytes = std::vector<std::byte>;

/** Bytes from hexadecimal text such as "01 70 00 00"; anything but hex digits is skipped, so vectors
    can be laid out field by field with "|" between fields. */
inline Bytes hex (const std::string& text)
{
    Bytes out;
    int high = -1;

    for (auto c : text)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (c));

        if (digit < 0)
            continue;

        if (high < 0)
        {
            high = digit;
        }
        else
        {
            out.push_back (static_cast<std::byte> ((high << 4) | digit));
            high = -1;
        }
    }

    return out;
}

inline Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes out;

    for (const auto& part : parts)
        out.insert (out.end(), part.begin(), part.end());

    return out;
}

inline Bytes toBytes (gsl::span<const std::byte> span) { return { span.begin(), span.end() }; }

inline std::string toHex (gsl::span<const std::byte> bytes)
{
    std::string out;

    for (auto b : bytes)
    {
        if (! out.empty())
            out += ' ';

        out += juce::String::toHexString (static_cast<int> (b)).paddedLeft ('0', 2).toUpperCase().toStdString();
    }

    return out;
}

/** A MAPPING node with the given properties. */
inline juce::ValueTree mapping (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    juce::ValueTree node (ID::MAPPING);

    for (const auto& [name, value] : properties)
        node.setProperty (name, value, nullptr);

    return node;
}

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

    bool logged (const juce::String& fragment) const { return text().contains (fragment); }

    TemporaryFolder folder;
    std::unique_ptr<juce::FileLogger> logger;
};

/** A stand-in for the connection's BLE device: records every write. */
struct FakeBleDevice
{
    void write (const juce::Uuid&, gsl::span<const std::byte> data, bool) { writes.push_back (toBytes (data)); }

    std::vector<Bytes> writes;
};
} // namespace tessel::test
