#include "processor/BankFile.h"

#include "model/Bank.h"
#include "platform/BoundedXml.h"
#include "vocabulary/Identifiers.h"

#include <cstring>

juce::String BankFile::toText (const juce::ValueTree& bank)
{
    if (! bank.isValid())
        return {};

    // The framework's default text format: UTF-8 declaration, 60-column wrap, CR LF.
    return bank.toXmlString (juce::XmlElement::TextFormat());
}

juce::Result BankFile::checkBank (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return juce::Result::fail ("It holds no preset bank.");

    if (! tree.hasType (ID::PRESET_BANK))
        return juce::Result::fail ("It holds a " + tree.getType().toString() + " where a preset bank was expected.");

    for (const auto& child : tree)
        if (! child.hasType (ID::PRESET))
            return juce::Result::fail ("The preset bank holds a " + child.getType().toString()
                                       + " where only presets belong.");

    return juce::Result::ok();
}

BankFile::Outcome BankFile::parse (const void* data, size_t size)
{
    if (size > 0 && std::memchr (data, 0, size) != nullptr)
        return { juce::Result::fail ("It is not a text file."), {} };

    juce::String error;
    auto bank = BoundedXml::parseTree (data, size, (size_t) maximumFileSize, maximumDepth, error);

    if (! bank.isValid())
        return { juce::Result::fail ("It is not a readable XML file (" + error + ")."), {} };

    if (auto check = checkBank (bank); check.failed())
        return { check, {} };

    Model::dropRuntimeProperties (bank);
    return { juce::Result::ok(), bank };
}

BankFile::Outcome BankFile::parse (const juce::String& text)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

BankFile::Outcome BankFile::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return { juce::Result::fail ("The file " + file.getFullPathName() + " does not exist."), {} };

    if (file.getSize() > maximumFileSize)
        return { juce::Result::fail ("The file is too large to be a preset bank."), {} };

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return { juce::Result::fail ("The file " + file.getFullPathName() + " could not be read."), {} };

    return parse (bytes.getData(), bytes.getSize());
}

juce::Result BankFile::write (const juce::String& text, const juce::File& target)
{
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk())
            return juce::Result::fail ("The file " + target.getFullPathName()
                                       + " could not be written: " + stream.getStatus().getErrorMessage());

        stream.writeText (text, false, false, nullptr);
        stream.flush();

        if (stream.getStatus().failed())
            return juce::Result::fail ("Writing " + target.getFullPathName()
                                       + " failed: " + stream.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The file " + target.getFullPathName() + " could not be replaced.");

    return juce::Result::ok();
}
