#pragma once

// Compile-time versions of the few transcendental functions the lookup tables are built from.
// The tables are then constant data computed by the compiler, and the code that defines them
// stays readable next to the formula it implements. Accuracy is close to double precision over
// the ranges used here; none of this is meant for run-time use.

namespace plaits::constexpr_math
{
constexpr double pi = 3.14159265358979323846;

constexpr double floor (double x)
{
    const auto truncated = static_cast<double> (static_cast<long long> (x));
    return truncated > x ? truncated - 1.0 : truncated;
}

constexpr double abs (double x) { return x < 0.0 ? -x : x; }

constexpr double sin (double x)
{
    // Reduce to [-pi, pi], then a Taylor series that has converged fully in double precision.
    x -= 2.0 * pi * floor (x / (2.0 * pi) + 0.5);
    double term = x;
    double sum = x;
    for (int n = 1; n < 30; ++n)
    {
        term *= -x * x / static_cast<double> ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

constexpr double cos (double x) { return sin (x + 0.5 * pi); }

constexpr double exp (double x)
{
    // e^x = (e^(x / 2^k))^(2^k) with the argument brought below 1/2 first.
    int halvings = 0;
    while (abs (x) > 0.5)
    {
        x *= 0.5;
        ++halvings;
    }
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 25; ++n)
    {
        term *= x / n;
        sum += term;
    }
    for (int i = 0; i < halvings; ++i)
        sum *= sum;
    return sum;
}

constexpr double exp2 (double x)
{
    const double whole = floor (x);
    double result = exp ((x - whole) * 0.69314718055994530942);
    for (int i = 0; i < static_cast<int> (abs (whole)); ++i)
        result = whole < 0.0 ? result * 0.5 : result * 2.0;
    return result;
}

constexpr double sqrt (double x)
{
    if (x <= 0.0)
        return 0.0;
    double y = x < 1.0 ? 1.0 : x;
    for (int i = 0; i < 100; ++i)
        y = 0.5 * (y + x / y);
    return y;
}

constexpr double atan (double x)
{
    if (x < 0.0)
        return -atan (-x);
    if (x > 1.0)
        return 0.5 * pi - atan (1.0 / x);
    // Two argument halvings (atan x = 2 atan (x / (1 + sqrt (1 + x^2)))) bring x below 0.2,
    // where the alternating series converges quickly.
    const double once = x / (1.0 + sqrt (1.0 + x * x));
    const double twice = once / (1.0 + sqrt (1.0 + once * once));
    double term = twice;
    double sum = twice;
    for (int n = 1; n < 40; ++n)
    {
        term *= -twice * twice;
        sum += term / (2 * n + 1);
    }
    return 4.0 * sum;
}

constexpr double asin (double x)
{
    if (x >= 1.0)
        return 0.5 * pi;
    if (x <= -1.0)
        return -0.5 * pi;
    return 2.0 * atan (x / (1.0 + sqrt (1.0 - x * x)));
}
} // namespace plaits::constexpr_math
