#pragma once

#include "vocabulary/Identifiers.h"

#include "ByteSupport.h"
#include "FakeBleDevice.h"
#include "LogCapture.h"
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
/** A MAPPING node with the given properties. */
inline juce::ValueTree mapping (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    juce::ValueTree node (ID::MAPPING);

    for (const auto& [name, value] : properties)
        node.setProperty (name, value, nullptr);

    return node;
}
} // namespace tessel::test
