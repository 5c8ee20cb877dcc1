#include "macro_oscillator/Tables.h"

#include "macro_oscillator/ConstexprMath.h"

namespace
{
namespace cm = plaits::constexpr_math;

constexpr std::array<float, 257> makePitchRatioHigh()
{
    std::array<float, 257> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float> (cm::exp2 ((static_cast<double> (i) - 128.0) / 12.0));
    return table;
}

constexpr std::array<float, 256> makePitchRatioLow()
{
    std::array<float, 256> table {};
    for (std::size_t j = 0; j < table.size(); ++j)
        table[j] = static_cast<float> (cm::exp2 (static_cast<double> (j) / 3072.0));
    return table;
}

constexpr std::array<float, 1281> makeSine()
{
    std::array<float, 1281> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<float> (cm::sin (2.0 * cm::pi * static_cast<double> (i) / 1024.0));
    return table;
}

// Waveshaper tables: entry i stands for the input u = (i - 128) / 127, so that the engine's read
// position 128 + 127 x lands on the entry for x. The outermost entries (|u| slightly above 1) hold
// the value at |u| = 1. Every shape is odd, so a symmetric input gives a signal without offset.
enum class Shape
{
    inverseTan,
    inverseSin,
    linear,
    bump,
    doubleBump
};

constexpr double shapeValue (Shape shape, double u)
{
    switch (shape)
    {
        case Shape::inverseTan: // soft saturation: rounds the slope into a near-square
            return cm::atan (4.0 * u) / cm::atan (4.0);
        case Shape::inverseSin: // the opposite bend: sharpens the slope's corners into points
            return cm::asin (u) / (0.5 * cm::pi);
        case Shape::linear:
            return u;
        case Shape::bump: // one smooth lobe in each half of the input range
            return cm::sin (cm::pi * u);
        case Shape::doubleBump: // two lobes of opposite sign in each half
            return cm::sin (2.0 * cm::pi * u);
    }
    return 0.0;
}

constexpr int16_t toQ15 (double v)
{
    const double scaled = v * 32767.0;
    return static_cast<int16_t> (scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
}

constexpr std::array<int16_t, 257> makeWaveshaper (Shape shape)
{
    std::array<int16_t, 257> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        double u = (static_cast<double> (i) - 128.0) / 127.0;
        u = u > 1.0 ? 1.0 : (u < -1.0 ? -1.0 : u);
        table[i] = toQ15 (shapeValue (shape, u));
    }
    return table;
}

// The fold: a sine of the input, so that a small gain passes the shaped wave almost unchanged
// and a large one folds it over itself several times (16 x 0.49 rad is about five folds).
constexpr double foldGain = 16.0;

constexpr std::array<float, 516> makeFold()
{
    std::array<float, 516> table {};
    for (std::size_t k = 0; k < table.size(); ++k)
    {
        const double input = (static_cast<double> (k) - 1.0) / 512.0 - 0.5;
        table[k] = static_cast<float> (cm::sin (foldGain * input));
    }
    return table;
}

constexpr std::array<float, 65> makeStiffness()
{
    constexpr float measured[] = { 0.001f,  0.0024f, 0.004f,  0.0058f, 0.0078f, 0.0101f, 0.0126f, 0.0155f, 0.0188f,
                                   0.0225f, 0.0266f, 0.0313f, 0.0366f, 0.0425f, 0.0493f, 0.0568f, 0.0654f, 0.075f,
                                   0.0859f, 0.0981f, 0.1119f, 0.1275f, 0.145f,  0.1649f, 0.1872f, 0.2124f, 0.2408f,
                                   0.2728f, 0.309f,  0.3497f, 0.3957f, 0.4475f, 0.5059f, 0.5719f, 0.6462f, 0.73f,
                                   0.8246f, 0.9312f, 1.0f,    1.0056f, 1.048f,  1.184f,  1.4571f, 2.0f,    2.0f };
    static_assert (16 + 4 + sizeof (measured) / sizeof (float) == 65);
    std::array<float, 65> table {};
    for (std::size_t i = 0; i < 16; ++i)
        table[i] = -0.0625f + static_cast<float> (i) / 256.0f;
    for (std::size_t i = 16; i < 20; ++i)
        table[i] = 0.0f;
    for (std::size_t i = 0; i < sizeof (measured) / sizeof (float); ++i)
        table[20 + i] = measured[i];
    return table;
}

constexpr auto pitchRatioHigh = makePitchRatioHigh();
constexpr auto pitchRatioLow = makePitchRatioLow();
constexpr auto sine = makeSine();
constexpr auto wsInverseTan = makeWaveshaper (Shape::inverseTan);
constexpr auto wsInverseSin = makeWaveshaper (Shape::inverseSin);
constexpr auto wsLinear = makeWaveshaper (Shape::linear);
constexpr auto wsBump = makeWaveshaper (Shape::bump);
constexpr auto wsDoubleBump = makeWaveshaper (Shape::doubleBump);
constexpr auto fold = makeFold();
constexpr auto stiffness = makeStiffness();
} // namespace

namespace stmlib
{
const std::array<float, 257> lut_pitch_ratio_high = pitchRatioHigh;
const std::array<float, 256> lut_pitch_ratio_low = pitchRatioLow;
} // namespace stmlib

namespace plaits
{
const std::array<float, 1281> lut_sine = sine;
const std::array<int16_t, 257> lut_ws_inverse_tan = wsInverseTan;
const std::array<int16_t, 257> lut_ws_inverse_sin = wsInverseSin;
const std::array<int16_t, 257> lut_ws_linear = wsLinear;
const std::array<int16_t, 257> lut_ws_bump = wsBump;
const std::array<int16_t, 257> lut_ws_double_bump = wsDoubleBump;
const std::array<float, 516> lut_fold = fold;
const std::array<float, 65> lut_stiffness = stiffness;

const std::array<float, 129> lut_fm_frequency_quantizer = {
    -12.0f,   -12.0f,   -12.0f,   -11.84f,  -11.84f,  -11.84f,  -11.11f,  -10.38f,  -9.65f,   -8.92f,   -8.19f,
    -7.46f,   -6.73f,   -6.0f,    -6.0f,    -6.0f,    -5.5455f, -5.091f,  -4.6365f, -4.182f,  -4.182f,  -4.182f,
    -3.6593f, -3.1365f, -2.6138f, -2.091f,  -1.5683f, -1.0455f, -0.5228f, 0.0f,     0.0f,     0.0f,     0.16f,
    0.16f,    0.16f,    0.89f,    1.62f,    2.35f,    3.08f,    3.81f,    4.54f,    5.27f,    6.0f,     6.0f,
    6.0f,     6.4545f,  6.909f,   7.3635f,  7.818f,   7.818f,   7.818f,   8.2855f,  8.7531f,  9.2207f,  9.6883f,
    9.6883f,  9.6883f,  10.2662f, 10.8441f, 11.4221f, 12.0f,    12.0f,    12.0f,    12.16f,   12.16f,   12.16f,
    12.6298f, 13.0996f, 13.5693f, 14.0391f, 14.0391f, 14.0391f, 14.9076f, 15.7761f, 16.6447f, 17.5132f, 17.5132f,
    17.5132f, 18.0f,    18.0f,    18.0f,    18.5098f, 19.0196f, 19.0196f, 19.0196f, 19.818f,  19.818f,  19.818f,
    20.6639f, 21.5098f, 21.5098f, 21.5098f, 22.1323f, 22.7549f, 23.3774f, 24.0f,    24.0f,    24.0f,    24.5098f,
    25.0196f, 25.0196f, 25.0196f, 25.474f,  25.9285f, 26.383f,  26.8375f, 26.8375f, 26.8375f, 27.3503f, 27.8631f,
    27.8631f, 27.8631f, 28.3974f, 28.9316f, 29.4658f, 30.0f,    30.0f,    30.0f,    30.75f,   31.5f,    32.25f,
    33.0f,    33.75f,   34.5f,    35.25f,   36.0f,    36.0f,    36.0f,    36.0f,
};
} // namespace plaits
