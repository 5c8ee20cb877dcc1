// Feeds arbitrary bytes to the bank-file reader: it either refuses them with a reason or returns a
// preset bank whose children are all presets, which written out and read again is the same bank.

#include "processor/BankFile.h"
#include "vocabulary/Identifiers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto outcome = BankFile::parse (data, size);

    if (outcome.result.wasOk())
    {
        if (! outcome.bank.hasType (ID::PRESET_BANK))
            std::abort();

        for (const auto& child : outcome.bank)
            if (! child.hasType (ID::PRESET))
                std::abort();

        const auto again = BankFile::parse (BankFile::toText (outcome.bank));

        if (again.result.failed() || ! again.bank.isEquivalentTo (outcome.bank))
            std::abort();
    }
    else if (outcome.bank.isValid() || outcome.result.getErrorMessage().isEmpty())
    {
        std::abort();
    }

    return 0;
}
