#include "InstrumentTestSupport.h"

#include <malloc.h>

#include <list>

using tessel::test::OfflineInstrument;

namespace
{
/** Heap in use: the allocator's small blocks and its mapped large ones. */
double heapBytes()
{
    malloc_trim (0);
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}
} // namespace

// A bank keeps one instance per preset alive. Each instance once took 12 MB, nearly all of it the
// reverb's delay lines, sized for forty times the tank at 44.1 kHz and a pre-delay of four seconds
// that nothing uses; a bank of 424 instruments took 5 GB.
TEST (Instruments, APreparedInstanceTakesWhatItsDelayLinesNeedAtItsRate)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    for (const auto* name : { "Velora", "Tambrel" })
    {
        // What every instance shares is made by the first one.
        const OfflineInstrument first (name);

        if (heapBytes() <= 0.0)
            GTEST_SKIP() << "the allocator does not report its use here";

        constexpr int count = 4;
        const auto before = heapBytes();
        std::list<OfflineInstrument> more;

        for (int i = 0; i < count; ++i)
            more.emplace_back (name);

        const auto perInstance = (heapBytes() - before) / count;
        EXPECT_LT (perInstance, 3.0 * 1024 * 1024) << name << ": " << perInstance / (1024 * 1024) << " MB";
    }
}
