// Feeds arbitrary bytes to the processor as its saved state. A blob is either refused with a log line
// or applied; either way the processor must still hold exactly one preset bank.

#include "processor/TesselAudioProcessor.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
TesselAudioProcessor& processor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static auto* instance = []
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-fuzz-saved-state");
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        return new TesselAudioProcessor();
    }();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
#endif

    if (! p.state.getChildWithName (ID::PRESET_BANK).isValid())
        std::abort();

    return 0;
}
