namespace
{
constexpr auto instrumentName = "Velora";
}

#include "InstrumentStateFuzz.h"
