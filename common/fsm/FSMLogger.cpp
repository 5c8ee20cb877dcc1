#include "common/fsm/FSMLogger.h"

#include "platform/Logging.h"

namespace fsm
{
void jdebug (juce::String const&) {}

void logToFile (juce::String const& text) { Logging::logMessage (text); }
} // namespace fsm
