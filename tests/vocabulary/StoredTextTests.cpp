#include "common/zerra/ActionSlot.h"
#include "common/zerra/CurvePoints.h"
#include "vocabulary/Identifiers.h"
#include "platform/Logging.h"
#include "vocabulary/StoredText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Captures what the decoders log while it lives.
struct LogCapture
{
    LogCapture()
        : logger (Logging::createLogFile (folder.get()))
    {
        juce::Logger::setCurrentLogger (logger.get());
    }
    ~LogCapture() { juce::Logger::setCurrentLogger (nullptr); }

    juce::String text() const { return logger->getLogFile().loadFileAsString(); }
    bool logged (const juce::String& fragment) const { return text().contains (fragment); }

    tessel::test::TemporaryFolder folder;
    std::unique_ptr<juce::FileLogger> logger;
};

using Values = std::array<float, 8>;
} // namespace

TEST (StoredText, PointsTextsDecodeWithDefinedFallbacks)
{
    struct Case
    {
        const char* text;
        Values expected;
        bool malformed;
    };

    const Case cases[] = {
        { "", { 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1 }, false },
        { "0.5|0|0.75|0.5|0.75|0.5|1|1", { 0.5f, 0, 0.75f, 0.5f, 0.75f, 0.5f, 1, 1 }, false },
        { " 0.25 |1e-05|-0|1|2|3|4|5", { 0.25f, 1e-05f, -0.0f, 1, 2, 3, 4, 5 }, false },
        { "1", { 1, 0, 0, 0, 0, 0, 0, 0 }, true },
        { "abc", { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        { "1|2|3|4|5|6|7|8|9|10", { 1, 2, 3, 4, 5, 6, 7, 8 }, true },
        { "1||3|4x|5|6|7|8", { 1, 0, 3, 4, 5, 6, 7, 8 }, true },
        { "1e999|nan|inf|-inf|0.5|0.5|1|1", { 0, 0, 0, 0, 0.5f, 0.5f, 1, 1 }, true },
        { "|||||||", { 0, 0, 0, 0, 0, 0, 0, 0 }, true },
        // Exponents longer than an int holds: out of range, not wrapped into some other number.
        { "1e99999999999|1e-99999999999|2.5e0000000000001|0|0|0|1|1", { 0, 0, 25, 0, 0, 0, 1, 1 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        LogCapture log;
        const Curve::Points points { juce::String (c.text) };

        for (int i = 0; i < 8; ++i)
        {
            EXPECT_TRUE (std::isfinite (points[i]));
            EXPECT_EQ (points[i], c.expected[(size_t) i]) << "value " << i;
        }

        EXPECT_EQ (log.logged ("Malformed points text"), c.malformed);
    }
}

TEST (StoredText, PointsPrintWithSixSignificantDigitsAndReadBack)
{
    const std::pair<Values, const char*> cases[] = {
        { { 0.5f, 0, 0.75f, 0.5f, 0.75f, 0.5f, 1, 1 }, "0.5|0|0.75|0.5|0.75|0.5|1|1" },
        { { 1.0f / 3.0f, 1e-05f, 1234567.0f, -0.0f, 5.96046e-08f, 0.1f, 100000.0f, 999999.0f },
          "0.333333|1e-05|1.23457e+06|-0|5.96046e-08|0.1|100000|999999" },
    };

    for (const auto& [values, text] : cases)
    {
        Curve::Points points;
        for (int i = 0; i < 8; ++i)
            points[i] = values[(size_t) i];

        EXPECT_EQ (points.toString(), text);

        const Curve::Points back { points.toString() };
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (back[i], values[(size_t) i], std::abs (values[(size_t) i]) * 5e-6f) << text << " value " << i;

        // Printing is stable after one round (the reader drops the sign of "-0", an equal value).
        EXPECT_EQ (back.toString(), juce::String (text).replace ("|-0|", "|0|"));
    }

    EXPECT_EQ (Curve::Points { juce::String() }, Curve::Points {});
    EXPECT_EQ (Curve::Points {}[9], Curve::Points {}.y0) << "indices wrap instead of reading outside";
}

TEST (StoredText, ButtonEventTextsDecode)
{
    struct Case
    {
        const char* text;
        std::uint8_t button, kind;
        bool malformed;
    };

    const Case cases[] = {
        { "1|6", 1, 6, false },
        { "0|2", 0, 2, false },
        { " 2 | 3 ", 2, 3, false },
        { "1|", 1, 0, true },
        { "x|6", 0, 6, true },
        { "2|3|4", 0, 0, true },
        { "", 0, 0, false },
        { "256|6", 0, 6, true },
        { "-1|6", 255, 6, true },
        { "99999999999|1", static_cast<std::uint8_t> (juce::String ("99999999999").getIntValue() & 0xff), 1, true },
        { "|", 0, 0, true },
        { "1.5|6", 1, 6, true },
        { "0001|006", 1, 6, false },
        { "4294967302|1", 6, 1, true }, // wraps to 6 in the reader
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        LogCapture log;
        const auto event = Util::decodeButtonEvent (c.text);

        EXPECT_EQ (event.button, c.button);
        EXPECT_EQ (event.kind, c.kind);
        EXPECT_EQ (event.reserved, 0u);
        EXPECT_EQ (log.logged ("Malformed button_event text"), c.malformed);

        if (! c.malformed && juce::String (c.text).isNotEmpty())
        {
            EXPECT_EQ (Util::decodeButtonEvent (Util::encodeButtonEvent (event)), event);
        }
    }

    EXPECT_EQ (Util::encodeButtonEvent ({ 1, 6 }), "1|6");
    EXPECT_EQ (Util::encodeButtonEvent ({ 255, 0 }), "255|0");
}

TEST (StoredText, AuxMidiTextsDecodeToThreeBytesOrNothing)
{
    struct Case
    {
        const char* text;
        std::uint32_t packed;
        bool malformed;
    };

    const Case cases[] = {
        { "b0 0f 00", 4016, false },
        { "e0 00 00", 224, false },
        { "90 3c 7f", 8338576, false },
        { "b00f00", 4016, false },
        { "B0 0F 00", 4016, false },
        { "00 00 00", 0, false }, // the stored form of "no extra message"
        { "", 0, false },
        { "b0 0f", 0, true },
        { "b0 0f 00 00", 0, true },
        { "b0 0f 0", 0, true }, // a last unpaired digit is dropped
        { "zz", 0, true },
        { "10 20 30", 0, true }, // no status byte
        { "b0 80 00", 0, true }, // a data byte above 0x7f
        { "90 3c ff", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        LogCapture log;

        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::aux_midi, c.text, nullptr);

        EXPECT_EQ (Util::decodeAuxMidi (mapping), c.packed);
        EXPECT_EQ (log.logged ("Malformed aux_midi text"), c.malformed);

        if (c.packed != 0)
        {
            EXPECT_EQ (Util::decodeAuxMidi (Util::encodeAuxMidi (c.packed)), c.packed);
        }
    }

    EXPECT_EQ (Util::decodeAuxMidi (juce::ValueTree (ID::MAPPING)), 0u);

    const auto message = Zerra::MidiMessage::fromPacked (Util::decodeAuxMidi ("90 3c 7f"));
    EXPECT_EQ (message.status, 0x90);
    EXPECT_EQ (message.data1, 0x3c);
    EXPECT_EQ (message.data2, 0x7f);
    EXPECT_EQ (Util::encodeAuxMidi (0xb0, 0x0f, 0x00), "b0 0f 00");
    EXPECT_EQ (Util::encodeAuxMidi (0u), "00 00 00");
}

TEST (StoredText, RepeatedMalformedTextIsLoggedOnce)
{
    LogCapture log;

    for (int i = 0; i < 5; ++i)
    {
        Util::decodeButtonEvent ("repeat|me|often");
        Util::decodeButtonEvent ("and|me|too");
    }

    for (const auto* text : { "repeat|me|often", "and|me|too" })
    {
        EXPECT_NE (log.text().indexOf (text), -1);
        EXPECT_EQ (log.text().indexOf (text), log.text().lastIndexOf (text));
    }
}

TEST (StoredText, MidiNoteTable)
{
    const auto notes = Util::getMidiNotes();

    ASSERT_EQ (notes.size(), 128u);
    for (const auto& [index, number, name] :
         { std::tuple { 0, 0u, "C-2" }, std::tuple { 12, 12u, "C-1" }, std::tuple { 24, 24u, "C0" },
           std::tuple { 60, 60u, "C3" }, std::tuple { 61, 61u, "C#3" }, std::tuple { 127, 127u, "G8" } })
    {
        EXPECT_EQ (notes[(size_t) index].first, number);
        EXPECT_EQ (notes[(size_t) index].second, name);
    }
}
