#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <gsl/span>

#include <cstddef>

/** Reads the device's answers to DFU requests: notifications of the control point (first byte 0x60)
    and indications of the buttonless DFU characteristic (first byte 0x20). */
namespace Dfu
{
/** The answer as a parentless tree: DFU_RESPONSE {opcode, result} for a buttonless answer, RESPONSE
    {opcode, result, and per case extended_error, object_size, offset, checksum} for a control-point
    answer. Four-byte fields are little-endian and stored as signed 32-bit integers holding the same
    bit pattern. A control-point answer with an error result is kept (opcode and result), so that the
    update ends on it instead of waiting. Bytes too short for their case, or of an unknown kind, give
    an invalid tree and one log line. */
juce::ValueTree parseNotification (gsl::span<const std::byte> bytes);
} // namespace Dfu
