#include "common/zerra/FramePacking.h"

#include <cmath>
#include <cstdint>

namespace Zerra::Frame
{
std::size_t groupCount (std::size_t messageLength) noexcept
{
    // The sending side works in single precision; the rounding of this product is part of the
    // wire format (it decides whether an extra zero group is sent).
    const float eightSevenths = 8.0f / 7.0f;
    const volatile float product = (float) messageLength * eightSevenths;
    const auto whole = (std::size_t) product;
    return whole + ((float) whole != product ? 1 : 0);
}

namespace
{
    inline unsigned byteAt (gsl::span<const std::byte> bytes, std::size_t index) noexcept
    {
        return index < bytes.size() ? (unsigned) bytes[index] : 0u;
    }
} // namespace

void pack (gsl::span<const std::byte> message, std::byte* out) noexcept
{
    const auto length = message.size();
    const auto groups = groupCount (length);
    std::size_t k = 0;

    // Whole blocks: seven bytes fill exactly eight groups.
    for (std::size_t i = 0; i + 7 <= length && k + 8 <= groups; i += 7, k += 8)
    {
        const auto* b = reinterpret_cast<const std::uint8_t*> (message.data() + i);
        out[k + 0] = std::byte (b[0] >> 1);
        out[k + 1] = std::byte (((b[0] << 6) | (b[1] >> 2)) & 0x7f);
        out[k + 2] = std::byte (((b[1] << 5) | (b[2] >> 3)) & 0x7f);
        out[k + 3] = std::byte (((b[2] << 4) | (b[3] >> 4)) & 0x7f);
        out[k + 4] = std::byte (((b[3] << 3) | (b[4] >> 5)) & 0x7f);
        out[k + 5] = std::byte (((b[4] << 2) | (b[5] >> 6)) & 0x7f);
        out[k + 6] = std::byte (((b[5] << 1) | (b[6] >> 7)) & 0x7f);
        out[k + 7] = std::byte (b[6] & 0x7f);
    }

    // The rest bit by bit: group k holds stream bits 7k .. 7k+6; bits past the message are zero.
    for (; k < groups; ++k)
    {
        const auto bit = 7 * k;
        const auto window = (byteAt (message, bit / 8) << 8) | byteAt (message, bit / 8 + 1);
        out[k] = std::byte ((window >> (9 - bit % 8)) & 0x7f);
    }
}

void unpack (gsl::span<const std::byte> groups, std::byte* out) noexcept
{
    const auto count = groups.size();
    const auto length = unpackedLength (count);
    const auto* g = reinterpret_cast<const std::uint8_t*> (groups.data());
    std::size_t i = 0, j = 0;

    for (; i + 7 <= length; i += 7, j += 8)
    {
        out[i + 0] = std::byte ((g[j + 0] << 1) | (g[j + 1] >> 6));
        out[i + 1] = std::byte ((g[j + 1] << 2) | (g[j + 2] >> 5));
        out[i + 2] = std::byte ((g[j + 2] << 3) | (g[j + 3] >> 4));
        out[i + 3] = std::byte ((g[j + 3] << 4) | (g[j + 4] >> 3));
        out[i + 4] = std::byte ((g[j + 4] << 5) | (g[j + 5] >> 2));
        out[i + 5] = std::byte ((g[j + 5] << 6) | (g[j + 6] >> 1));
        out[i + 6] = std::byte ((g[j + 6] << 7) | g[j + 7]);
    }

    // Byte i takes its bits from groups j and j+1; both lie within the groups whenever 8(i+1) <= 7G.
    for (; i < length; ++i)
    {
        const auto shift = i % 7;
        out[i] = std::byte (((unsigned) g[j] << (shift + 1)) | ((unsigned) g[j + 1] >> (6 - shift)));
        j += shift == 6 ? 2 : 1;
    }
}
} // namespace Zerra::Frame
