// Util::mapBezier runs for every tilt, pan and roll value a ring sends: one call per motion value.

#include "vocabulary/BezierMath.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
void mapBezier (benchmark::State& state)
{
    const auto type = static_cast<Zerra::CurveType> (state.range (0));
    const Curve::Points points { 0.1f, 0.05f, 0.3f, 0.8f, 0.6f, 0.2f, 0.9f, 0.95f };

    // Inputs below, inside and above the movement range, so that every branch of the clamp runs.
    std::array<float, 64> inputs {};
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = static_cast<float> (i) / 63.0f;

    size_t i = 0;
    for (auto _ : state)
    {
        auto result = Util::mapBezier (inputs[i], points, type);
        benchmark::DoNotOptimize (result);
        i = (i + 1) & 63;
    }
}

void centreValueForThumb (benchmark::State& state)
{
    const Curve::Points points { 0.1f, 0.05f, 0.3f, 0.8f, 0.6f, 0.2f, 0.9f, 0.95f };
    auto thumb = 0.1f;

    for (auto _ : state)
    {
        auto angle = Util::centreValueForThumb (thumb, points, Zerra::CurveType::cubic);
        benchmark::DoNotOptimize (angle);
        thumb = thumb >= 0.9f ? 0.1f : thumb + 0.001f;
    }
}
} // namespace

BENCHMARK (mapBezier)->ArgName ("curve_type")->Arg (1)->Arg (2)->Arg (3);
BENCHMARK (centreValueForThumb);
