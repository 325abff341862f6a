#include "core/NumberUtilities.h"

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that stays defined outside the int32 range: a plain cast of such a
// value is undefined behaviour.
int32_t SaturatingInt32(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    constexpr double kLow = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<int32_t>::max());
    if (x <= kLow) {
        return std::numeric_limits<int32_t>::min();
    }
    if (x >= kHigh) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(x);
}

} // namespace

int32_t NumberUtilities::Floor(double x) {
    const double t = std::trunc(x);
    return SaturatingInt32(t > x ? t - 1.0 : t);
}

int32_t NumberUtilities::Ceiling(double x) {
    const double t = std::trunc(x);
    return SaturatingInt32(x > t ? t + 1.0 : t);
}

double NumberUtilities::Abs(double x) {
    return x > 0 ? x : -x;
}

double NumberUtilities::Erf(double x) {
    constexpr double p = 0.3275911;
    constexpr double a1 = 0.254829592;
    constexpr double a2 = -0.284496736;
    constexpr double a3 = 1.421413741;
    constexpr double a4 = -1.453152027;
    constexpr double a5 = 1.061405429;
    const double a = std::fabs(x);
    const double t = 1.0 / (1.0 + p * a);
    const double y = 1.0 - t * (a1 + t * (a2 + t * (a3 + t * (a4 + t * a5)))) * std::exp(-a * a);
    return x >= 0 ? y : -y;
}

double NumberUtilities::Round(double x, int32_t digits) {
    if (!std::isfinite(x)) {
        return x;
    }
    const double f = std::pow(10.0, digits);
    if (f == 0.0) {
        // A step above every finite double: everything rounds to zero.
        return 0.0;
    }
    const double scaled = x * f;
    if (!std::isfinite(scaled)) {
        // The step is finer than x can resolve, so x already is its own rounding; scaling would
        // only turn it into infinity or not-a-number.
        return x;
    }
    return std::floor(scaled + 0.5) / f;
}

int32_t NumberUtilities::ConvertToInt32(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    const double magnitude = std::fabs(x);
    const double t = std::trunc(magnitude);
    // The fraction is exact; adding 0.5 first would round 0.49999999999999994 up to 1.
    const double fraction = magnitude - t;
    double nearest = t;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(t, 2.0) != 0.0)) {
        nearest = t + 1.0;
    }
    // Rounding the magnitude keeps negative values symmetric with positive ones.
    return SaturatingInt32(x < 0 ? -nearest : nearest);
}

int32_t NumberUtilities::GetSign(int32_t x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

double NumberUtilities::GetAttenuatedValue(double value, double dB) {
    return value * std::pow(10.0, dB / 10.0);
}
