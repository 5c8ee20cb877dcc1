#pragma once

#include <juce_core/juce_core.h>

namespace Curve
{
/** Four Bezier control points P0..P3 as eight floats in the order x0, y0, x1, y1, x2, y2, x3, y3.

    In a movement function x is the ring angle normalised to 0..1 and y the output value 0..1; x0 and
    x3 bound the movement range. The value is stored in a MAPPING's `points` as the eight numbers
    joined by "|", and travels to the ring byte for byte (32 bytes), so it stays trivially copyable. */
struct Points
{
    float x0 = 0.0f, y0 = 0.0f;
    float x1 = 0.5f, y1 = 0.5f;
    float x2 = 0.5f, y2 = 0.5f;
    float x3 = 1.0f, y3 = 1.0f;

    /** The default points (0, 0), (0.5, 0.5), (0.5, 0.5), (1, 1): a straight line. */
    constexpr Points() = default;

    constexpr Points (float px0, float py0, float px1, float py1, float px2, float py2, float px3, float py3) noexcept
        : x0 (px0)
        , y0 (py0)
        , x1 (px1)
        , y1 (py1)
        , x2 (px2)
        , y2 (py2)
        , x3 (px3)
        , y3 (py3)
    {
    }

    /** Parses a points text. The empty text gives the default points. Otherwise the text is split at
        every "|" and the first eight fields are read as numbers, a missing or unreadable field (and one
        that is not a finite float) reading 0; further fields are ignored. A text that is not exactly
        eight numbers is logged. */
    explicit Points (const juce::String& text);

    /** The eight numbers joined by "|", each with at most six significant digits ("0.5|0|0.75|..."). */
    juce::String toString() const;

    static constexpr int numValues = 8;

    template <typename Self>
    static constexpr auto& valueAt (Self& self, int index) noexcept // i modulo 8
    {
        switch (index & 7)
        {
            case 0:
                return self.x0;
            case 1:
                return self.y0;
            case 2:
                return self.x1;
            case 3:
                return self.y1;
            case 4:
                return self.x2;
            case 5:
                return self.y2;
            case 6:
                return self.x3;
            default:
                return self.y3;
        }
    }

    /** Value i in text order (x0, y0, x1, y1, ...); i is taken modulo 8, so no index reads outside. */
    constexpr float operator[] (int index) const noexcept { return valueAt (*this, index); }
    constexpr float& operator[] (int index) noexcept { return valueAt (*this, index); }

    friend constexpr bool operator== (const Points& a, const Points& b) noexcept
    {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2
               && a.x3 == b.x3 && a.y3 == b.y3;
    }

    friend constexpr bool operator!= (const Points& a, const Points& b) noexcept { return ! (a == b); }
};

static_assert (sizeof (Points) == 32, "the points travel to the ring as eight 32-bit floats");
} // namespace Curve
