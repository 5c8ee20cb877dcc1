#include "processor/SavedStateWriter.h"

#include <cstring>

namespace
{
void writeValue (const juce::var& value, juce::OutputStream& output)
{
    if (! value.isString())
    {
        value.writeToStream (output);
        return;
    }

    // Text: its UTF-8 bytes with the terminating zero, after a length and the text marker (5).
    const auto* text = value.toString().toRawUTF8();
    const auto numBytes = std::strlen (text) + 1;
    output.writeCompressedInt ((int) numBytes + 1);
    output.writeByte (5);
    output.write (text, numBytes);
}
} // namespace

void SavedStateWriter::write (const juce::ValueTree& tree, juce::OutputStream& output)
{
    output.writeString (tree.getType().toString());
    output.writeCompressedInt (tree.getNumProperties());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        output.writeString (name.toString());
        writeValue (tree[name], output);
    }

    output.writeCompressedInt (tree.getNumChildren());

    for (const auto& child : tree)
        write (child, output);
}
