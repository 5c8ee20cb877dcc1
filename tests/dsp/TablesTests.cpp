#include "macro_oscillator/DspUtil.h"
#include "macro_oscillator/Tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const std::array<const std::array<int16_t, 257>*, 5> waveshapers {
    &plaits::lut_ws_inverse_tan, &plaits::lut_ws_inverse_sin, &plaits::lut_ws_linear,
    &plaits::lut_ws_bump,        &plaits::lut_ws_double_bump,
};
}

TEST (Tables, pitchRatioAndNoteFrequency)
{
    for (float s = -127.0f; s <= 126.0f; s += 0.37f)
        ASSERT_NEAR (std::log2 (plaits::semitonesToRatio (s)) * 12.0f, s, 1.0f / 256.0f + 1.0e-4f) << s;
    EXPECT_NEAR (plaits::noteToFrequency (69.0f, 48000.0f) * 48000.0f, 440.0f, 1.0e-3f);
    EXPECT_NEAR (plaits::noteToFrequency (9.0f, 44100.0f) * 44100.0f, 13.75f, 1.0e-4f);
    // Out-of-range notes stay at the ends of the table.
    EXPECT_EQ (plaits::noteToFrequency (200.0f, 48000.0f), plaits::noteToFrequency (136.0f, 48000.0f));
    EXPECT_GT (plaits::noteToFrequency (-200.0f, 48000.0f), 0.0f);
}

TEST (Tables, sineTableAndReads)
{
    for (std::size_t i = 0; i < plaits::lut_sine.size(); ++i)
        ASSERT_NEAR (plaits::lut_sine[i], std::sin (2.0 * M_PI * static_cast<double> (i) / 1024.0), 1.0e-7);
    for (float phase = 0.0f; phase < 1.0f; phase += 0.0123f)
        ASSERT_NEAR (plaits::sine (phase), std::sin (2.0 * M_PI * static_cast<double> (phase)), 5.0e-6);
    EXPECT_NEAR (plaits::sine (static_cast<uint32_t> (1u << 30)), 1.0f, 1.0e-6f);
}

TEST (Tables, waveshapersAreOddBoundedAndSmooth)
{
    for (const auto* table : waveshapers)
    {
        const auto& t = *table;
        EXPECT_EQ (t[128], 0);
        for (int k = 1; k <= 128; ++k)
            ASSERT_EQ (t[static_cast<std::size_t> (128 + k)], -t[static_cast<std::size_t> (128 - k)]) << k;
        int largestSecondDifference = 0;
        for (std::size_t i = 1; i + 1 < t.size(); ++i)
            largestSecondDifference = std::max (largestSecondDifference, std::abs (t[i + 1] - 2 * t[i] + t[i - 1]));
        EXPECT_LT (largestSecondDifference, 6000); // no steps; the arcsine's ends are the steepest bend
    }
    EXPECT_EQ (plaits::lut_ws_linear[255], 32767);
    EXPECT_EQ (plaits::lut_ws_linear[192], 16513); // input 64 / 127
    // Input 0.5: saturated above, sharpened below, one lobe at its top, the double lobe crossing zero.
    EXPECT_GT (plaits::lut_ws_inverse_tan[192], 26000);
    EXPECT_LT (plaits::lut_ws_inverse_sin[192], 11100);
    EXPECT_NEAR (plaits::lut_ws_bump[192], 32600, 200);
    EXPECT_NEAR (plaits::lut_ws_double_bump[192], 0, 1700);
}

TEST (Tables, foldIsOddBoundedAndLinearNearZero)
{
    const auto& fold = plaits::lut_fold;
    EXPECT_FLOAT_EQ (fold[257], 0.0f);
    for (std::size_t j = 1; j <= 257; ++j)
        ASSERT_NEAR (fold[257 + j], -fold[257 - j], 1.0e-6f) << j;
    for (auto v : fold)
        ASSERT_LE (std::abs (v), 1.0f);
    // A small fold gain passes the shaped wave nearly unchanged in shape.
    const float small = plaits::interpolateHermite (fold, (0.01f + 0.5f) * 512.0f);
    EXPECT_NEAR (small / plaits::interpolateHermite (fold, (0.005f + 0.5f) * 512.0f), 2.0f, 0.01f);
}

TEST (Tables, measuredTablesAsGiven)
{
    const auto& q = plaits::lut_fm_frequency_quantizer;
    EXPECT_FLOAT_EQ (q[0], -12.0f);
    EXPECT_FLOAT_EQ (q[29], 0.0f);
    EXPECT_FLOAT_EQ (q[64], 12.16f);
    EXPECT_FLOAT_EQ (q[96], 24.0f);
    EXPECT_FLOAT_EQ (q[128], 36.0f);
    const auto& s = plaits::lut_stiffness;
    EXPECT_FLOAT_EQ (s[0], -0.0625f);
    EXPECT_FLOAT_EQ (s[15], -0.0625f + 15.0f / 256.0f);
    EXPECT_FLOAT_EQ (s[19], 0.0f);
    EXPECT_FLOAT_EQ (s[20], 0.001f);
    EXPECT_FLOAT_EQ (s[58], 1.0f);
    EXPECT_FLOAT_EQ (s[64], 2.0f);
}
