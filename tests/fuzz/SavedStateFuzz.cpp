// Feeds arbitrary bytes to the processor as its saved state. A blob is either refused with a log line
// or applied; either way the processor must still hold exactly one preset bank.

#include "processor/TesselAudioProcessor.h"
#include "tests/support/MessagePump.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
// Made once, before the first input, and kept until the process ends: the framework's singletons and
// the processor are still reachable then, so nothing is torn down in an order the framework dislikes.
TesselAudioProcessor* processorUnderTest = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    new juce::ScopedJuceInitialiser_GUI();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-fuzz-saved-state");
    setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
    processorUnderTest = new TesselAudioProcessor (TesselAudioProcessor::PluginFormats::builtInOnly);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = *processorUnderTest;
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

#if JUCE_MODAL_LOOPS_PERMITTED
    // Let the tasks that a restore posts run now and then, so they do not pile up.
    static int runs = 0;
    if (++runs % 256 == 0)
        tessel::test::pumpMessages (1);
#endif

    if (! p.state.getChildWithName (ID::PRESET_BANK).isValid())
        std::abort();

    return 0;
}
