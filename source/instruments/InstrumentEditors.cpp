#include "instruments/InstrumentEditors.h"

#include <map>

namespace InstrumentEditors
{
namespace
{
    std::map<juce::String, Factory>& factories()
    {
        static std::map<juce::String, Factory> registered;
        return registered;
    }
} // namespace

void setFactory (const juce::String& instrumentName, Factory factory)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (factory)
        factories()[instrumentName] = std::move (factory);
    else
        factories().erase (instrumentName);
}

std::unique_ptr<juce::AudioProcessorEditor> create (const juce::String& instrumentName,
                                                    juce::AudioProcessor& instrument)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto found = factories().find (instrumentName);
    return found != factories().end() ? found->second (instrument) : nullptr;
}
} // namespace InstrumentEditors
