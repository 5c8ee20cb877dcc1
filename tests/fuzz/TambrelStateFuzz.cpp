namespace
{
constexpr auto instrumentName = "Tambrel";
}

#include "InstrumentStateFuzz.h"
