#include "common/zerra/DeferredLog.h"

#include "platform/Logging.h"

namespace Zerra
{
DeferredLog::~DeferredLog()
{
    cancelPendingUpdate();
    flush();
}

void DeferredLog::store (const char* text, std::size_t length)
{
    {
        const juce::SpinLock::ScopedLockType scoped (lock);

        if (used == slotCount)
        {
            ++lost;
        }
        else
        {
            auto& slot = slots[(first + used) % slotCount];
            std::copy (text, text + length, slot.text.begin());
            slot.length = length;
            slot.millisecondsSinceEpoch = juce::Time::currentTimeMillis();
            ++used;
        }
    }

    triggerAsyncUpdate();
}

void DeferredLog::flush()
{
    for (;;)
    {
        Slot slot;
        std::size_t lostLines = 0;

        {
            const juce::SpinLock::ScopedLockType scoped (lock);

            if (used == 0)
            {
                lostLines = lost;
                lost = 0;
            }
            else
            {
                slot = slots[first];
                first = (first + 1) % slotCount;
                --used;
            }
        }

        if (slot.length > 0)
            Logging::logMessageAt (juce::Time (slot.millisecondsSinceEpoch),
                                   juce::String::fromUTF8 (slot.text.data(), (int) slot.length));
        else
        {
            if (lostLines > 0)
                Logging::logMessage ("Device link: {} more log lines dropped", lostLines);

            return;
        }
    }
}

std::size_t DeferredLog::pending() const
{
    const juce::SpinLock::ScopedLockType scoped (lock);
    return used;
}
} // namespace Zerra
