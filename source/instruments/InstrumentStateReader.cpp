#include "instruments/InstrumentStateReader.h"

#include "platform/BoundedBinaryReader.h"
#include "platform/Logging.h"

#include <cmath>

namespace
{
juce::String checkValues (const juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    // Every child is checked, not only those called "PARAM": the framework finds a parameter's child by
    // its id alone, whatever the child's type.
    for (const auto& child : tree)
    {
        const auto id = child["id"].toString();

        if (parameters.getParameter (id) == nullptr)
            continue;

        const auto& value = child["value"];

        if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool() || value.isString()))
            return "the value of " + id + " is not a number";

        const auto number = value.isString() ? value.toString().trim() : juce::String();

        if (value.isString() && ! (number.containsOnly ("0123456789.-+eE") && number.isNotEmpty()))
            return "the value of " + id + " is not a number";

        if (! std::isfinite ((double) value))
            return "the value of " + id + " is not a finite number";
    }

    return {};
}
} // namespace

juce::ValueTree InstrumentStateReader::read (const juce::String& instrumentName, const void* data, int sizeInBytes,
                                             const juce::AudioProcessorValueTreeState& parameters)
{
    const auto outcome = BoundedBinaryReader::read (data, (size_t) juce::jmax (0, sizeInBytes));

    if (outcome.result.failed())
    {
        Logging::logMessage ("{}: saved state refused, {}", instrumentName, outcome.result.getErrorMessage());
        return {};
    }

    // Another instrument's state (or anything else) would otherwise be kept as this one's tree and
    // written into every later save.
    if (const auto& expected = parameters.state.getType(); ! outcome.tree.hasType (expected))
    {
        Logging::logMessage ("{}: saved state refused, its root is not {} but {}", instrumentName, expected.toString(),
                             outcome.tree.getType().toString());
        return {};
    }

    if (const auto problem = checkValues (outcome.tree, parameters); problem.isNotEmpty())
    {
        Logging::logMessage ("{}: saved state refused, {}", instrumentName, problem);
        return {};
    }

    return outcome.tree;
}

void InstrumentStateReader::write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    auto tree = parameters.copyState();

    for (auto child : tree)
        if (auto* parameter = parameters.getParameter (child["id"].toString()))
            child.setProperty ("value", static_cast<double> (parameter->convertFrom0to1 (parameter->getValue())),
                               nullptr);

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    tree.writeToStream (stream);
}
