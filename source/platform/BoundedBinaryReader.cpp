#include "platform/BoundedBinaryReader.h"

#include "platform/StrictUtf8.h"

#include <cstring>
#include <limits>

namespace
{
/** A bounds-checked walk over the stream form, mirroring what the framework's reader consumes. */
class StreamChecker
{
public:
    StreamChecker (const juce::uint8* start, size_t size) : data (start), remaining (size) {}

    juce::Result checkTree (int depth)
    {
        if (depth > BoundedBinaryReader::maximumDepth)
            return fail ("nodes are nested too deeply");

        if (auto r = checkString (true); r.failed())
            return r;

        int numProperties = 0;
        if (auto r = readCount (numProperties); r.failed())
            return r;

        for (int i = 0; i < numProperties; ++i)
        {
            if (auto r = checkString (true); r.failed())
                return r;
            if (auto r = checkVar (depth); r.failed())
                return r;
        }

        int numChildren = 0;
        if (auto r = readCount (numChildren); r.failed())
            return r;

        for (int i = 0; i < numChildren; ++i)
            if (auto r = checkTree (depth + 1); r.failed())
                return r;

        return juce::Result::ok();
    }

    size_t bytesLeft() const noexcept { return remaining; }
    size_t position (const juce::uint8* start) const noexcept { return (size_t) (data - start); }

private:
    static juce::Result fail (const juce::String& why) { return juce::Result::fail (why); }

    juce::Result take (size_t count)
    {
        if (count > remaining)
            return fail ("the data ends early");

        data += count;
        remaining -= count;
        return juce::Result::ok();
    }

    juce::Result readCompressedInt (int& value)
    {
        if (remaining < 1)
            return fail ("the data ends early");

        const auto sizeByte = *data;
        const auto numBytes = (size_t) (sizeByte & 0x7f);

        if (numBytes > 4)
            return fail ("a length field is damaged");

        if (auto r = take (1); r.failed())
            return r;

        if (numBytes > remaining)
            return fail ("the data ends early");

        juce::uint32 magnitude = 0;
        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) data[i] << (8 * i);

        take (numBytes);

        if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
            return fail ("a length field is out of range");

        value = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return juce::Result::ok();
    }

    juce::Result readCount (int& count)
    {
        if (auto r = readCompressedInt (count); r.failed())
            return r;

        // Every entry takes at least one byte, so a count beyond the bytes left cannot be true.
        if (count < 0 || (size_t) count > remaining)
            return fail ("a count is out of range");

        return juce::Result::ok();
    }

    juce::Result checkString (bool mustBeName)
    {
        const auto* end = static_cast<const juce::uint8*> (std::memchr (data, 0, remaining));

        if (end == nullptr)
            return fail ("a name is not terminated");

        const auto length = (size_t) (end - data);

        if (mustBeName && length == 0)
            return fail ("a node type or property name is empty");

        if (! StrictUtf8::isValid (reinterpret_cast<const char*> (data), length))
            return fail ("a name is not valid UTF-8");

        return take (length + 1);
    }

    juce::Result checkVar (int depth)
    {
        int numBytes = 0;
        if (auto r = readCompressedInt (numBytes); r.failed())
            return r;

        if (numBytes <= 0)
            return juce::Result::ok(); // an empty value

        if ((size_t) numBytes > remaining)
            return fail ("a value runs past the end of the data");

        const auto marker = *data;
        const auto payload = (size_t) numBytes - 1;
        take (1);

        enum Marker
        {
            intMarker = 1,
            boolTrueMarker,
            boolFalseMarker,
            doubleMarker,
            stringMarker,
            int64Marker,
            arrayMarker,
            binaryMarker
        };

        switch (marker)
        {
            case intMarker:
                return payload == 4 ? take (payload) : fail ("an integer value has the wrong size");
            case int64Marker:
            case doubleMarker:
                return payload == 8 ? take (payload) : fail ("a number value has the wrong size");
            case boolTrueMarker:
            case boolFalseMarker:
                return payload == 0 ? juce::Result::ok() : fail ("a bool value has the wrong size");
            case arrayMarker:
            {
                if (depth > BoundedBinaryReader::maximumDepth)
                    return fail ("values are nested too deeply");

                const auto expectedEnd = remaining - payload;
                int count = 0;
                if (auto r = readCount (count); r.failed())
                    return r;

                for (int i = 0; i < count; ++i)
                    if (auto r = checkVar (depth + 1); r.failed())
                        return r;

                return remaining == expectedEnd ? juce::Result::ok() : fail ("an array value has the wrong size");
            }
            case stringMarker:
            {
                // UTF-8 text ended by one zero byte, as it is written; anything else would be decoded
                // past its end by the framework's reader.
                if (payload == 0)
                    return juce::Result::ok();

                const auto* text = reinterpret_cast<const char*> (data);

                if (text[payload - 1] != 0 || std::memchr (text, 0, payload - 1) != nullptr
                    || ! StrictUtf8::isValid (text, payload - 1))
                    return fail ("a text value is not valid UTF-8");

                return take (payload);
            }
            default:
                // Binary data and kinds this version does not know: the reader skips the bytes.
                return take (payload);
        }
    }

    const juce::uint8* data;
    size_t remaining;
};
} // namespace

BoundedBinaryReader::Outcome BoundedBinaryReader::read (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return { juce::Result::fail ("the saved state is empty"), {} };

    StreamChecker checker (static_cast<const juce::uint8*> (data), size);

    if (auto r = checker.checkTree (0); r.failed())
        return { juce::Result::fail ("the saved state is damaged: " + r.getErrorMessage()), {} };

    if (checker.bytesLeft() != 0)
        return { juce::Result::fail ("the saved state has " + juce::String ((juce::int64) checker.bytesLeft())
                                     + " unexpected bytes after its end"),
                 {} };

    return { juce::Result::ok(), juce::ValueTree::readFromData (data, size) };
}
