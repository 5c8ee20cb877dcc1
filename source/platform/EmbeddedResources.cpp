#include "platform/EmbeddedResources.h"

#include <BinaryData.h>

namespace EmbeddedResources
{
Resource find (juce::StringRef originalFileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* symbol = BinaryData::namedResourceList[i];

        if (originalFileName == juce::StringRef (BinaryData::getNamedResourceOriginalFilename (symbol)))
        {
            int size = 0;
            const auto* data = BinaryData::getNamedResource (symbol, size);
            return { data, size };
        }
    }

    return {};
}

juce::StringArray listFileNames()
{
    juce::StringArray names;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        names.add (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));

    return names;
}
} // namespace EmbeddedResources
