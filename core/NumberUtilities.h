#ifndef ZT_CORE_NUMBERUTILITIES_H
#define ZT_CORE_NUMBERUTILITIES_H

#include <cstdint>

// Small numeric helpers without state.
class NumberUtilities {
public:
    // Largest integer not above x. Saturates at the int32 limits; not-a-number gives 0.
    static int32_t Floor(double x);
    // Smallest integer not below x. Saturates at the int32 limits; not-a-number gives 0.
    static int32_t Ceiling(double x);
    static double Abs(double x);
    // Error function by the five-term rational approximation (absolute error below 1.5e-7).
    static double Erf(double x);
    // Rounds to `digits` decimals (negative digits round to tens, hundreds, ...); halves go up.
    static double Round(double x, int32_t digits);
    // Nearest integer, exact halves to the even neighbour, for either sign. Saturates at the
    // int32 limits; not-a-number gives 0.
    static int32_t ConvertToInt32(double x);
    static int32_t GetSign(int32_t x);
    // value x 10^(dB / 10).
    static double GetAttenuatedValue(double value, double dB);
};

#endif
