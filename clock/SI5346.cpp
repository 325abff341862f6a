// Divider search of the Si5346 calculator and its numeric companions.
#include "clock/SI5346.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace ZTBERT {

namespace {

constexpr std::uint64_t kMDenominatorStart = 0x80000000ULL;  // 2^31
constexpr std::uint64_t kNDenominator = 0xA0000000ULL;       // fixed oscillator-divider denominator
constexpr std::uint64_t kMaxMDenominator = 0xFFFFFFFFULL;
constexpr std::uint64_t kTenPow9 = 1000000000ULL;
constexpr std::uint64_t kTenPow12 = 1000000000000ULL;
constexpr int kVcoMHz = 14200;
constexpr int kMinPreDivider = 710;   // R x out must lie strictly between these
constexpr int kMaxPreDivider = 1420;
// Beyond this a double no longer counts whole dividers exactly.
constexpr double kWholeLimit = 4503599627370496.0;  // 2^52

// Drops the fraction of a double; negative and NaN give 0, values past the range saturate, so no
// input reaches an undefined conversion.
std::uint64_t Trunc64(double d) {
    if (!(d > 0.0)) {
        return 0;
    }
    if (d >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(d);
}

std::int64_t TruncToInt64(long double x) {
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= 9223372036854775807.0L) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (x <= -9223372036854775808.0L) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(x);
}

Decimal Dec(std::uint64_t x) { return Decimal(static_cast<unsigned long long>(x)); }

// trunc64(dbl(x * 10^k)) : the whole count of 10^-k steps in x, taken through a double.
std::uint64_t CutCount(const Decimal& x, std::uint64_t tenPowK) { return Trunc64((x * Dec(tenPowK)).ToDouble()); }

// Everything one PLL's search settles.
struct PllDividers {
    std::uint64_t p = 0;
    std::uint64_t r = 0;
    std::uint64_t mNum = 0;
    std::uint64_t mDen = 0;
    Decimal fpfd;
    Decimal n;
    Decimal m12;
};

enum class ProductTest {
    AgainstDecimal,  // PLL A: the double product equals the decimal product's whole count
    WholeDouble,     // PLL B: the double product has no fraction
};

// Smallest whole P with P >= ref / 2 that also stays within 125 x ref. Returns false when no P
// can: a reference at or below 1/125 MHz would raise P for ever.
bool FirstPreDivider(double ref, std::uint64_t& p) {
    p = 1;
    const double half = 0.5 * ref;
    if (half > 1.0) {
        if (!(half < kWholeLimit)) {
            return false;
        }
        p = static_cast<std::uint64_t>(std::ceil(half));
    }
    return !(static_cast<double>(p) > 125.0 * ref);
}

// First even R worth trying: every R with R x out at or below 710 is refused whatever P is, so the
// walk may start just below the first R that clears 710. Returns false for outputs so small that
// no whole R could reach it.
bool FirstOutputDivider(const Decimal& out, double outDouble, std::uint64_t& r) {
    r = 2;
    const double estimate = kMinPreDivider / outDouble;
    if (!(estimate < kWholeLimit)) {
        return false;
    }
    if (estimate > 6.0) {
        r = (static_cast<std::uint64_t>(estimate) / 2) * 2 - 2;
        const Decimal limit(kMinPreDivider);
        while (r > 2 && !(Dec(r) * out <= limit)) {
            r -= 2;
        }
    }
    return true;
}

bool SearchPll(SI5346& calculator, const Decimal& ref, const Decimal& out, ProductTest test, PllDividers& result) {
    const double outDouble = out.ToDouble();
    if (!(outDouble > 0.0)) {
        return false;  // R x out never rises above 710
    }
    std::uint64_t pStart = 1;
    std::uint64_t r = 2;
    if (!FirstPreDivider(ref.ToDouble(), pStart) || !FirstOutputDivider(out, outDouble, r)) {
        return false;
    }

    const Decimal one(1);
    const Decimal minF(kMinPreDivider);
    const Decimal maxF(kMaxPreDivider);
    const Decimal vco(kVcoMHz);
    const Decimal tenPow12 = Dec(kTenPow12);

    for (;; r += 2) {
        const Decimal f = Dec(r) * out;
        // The comparisons hold at equality too, so 710 and 1420 themselves are refused.
        if (f > maxF) {
            return false;  // every larger R overshoots as well
        }
        if (f < minF) {
            continue;
        }
        for (std::uint64_t p = pStart;; ++p) {
            const Decimal fpfd = ref / Dec(p);
            const Decimal m = f / fpfd;
            if (fpfd < one) {
                break;  // phase-detector frequency too low: next R
            }

            const std::uint64_t m9Count = CutCount(m, kTenPow9);
            const Decimal m9 = Dec(m9Count) / Dec(kTenPow9);
            std::uint64_t mNum = 0;
            std::uint64_t mDen = 0;
            if (m9Count % kTenPow9 == 0) {
                mDen = kMDenominatorStart;
                mNum = (m9Count / kTenPow9) * kMDenominatorStart;
            } else {
                double den = 0.0;
                const double num = calculator.dec2frac(m9.ToDouble(), &den);
                const std::uint64_t denominator = Trunc64(den);
                // Widen the decimal fraction by the largest power of two that keeps 32 bits.
                std::uint64_t s = kMDenominatorStart;
                while (s > 1 && denominator * s > kMaxMDenominator) {
                    s >>= 1;
                }
                mDen = denominator * s;
                mNum = Trunc64(num) * s;
            }

            const std::uint64_t m12Count = CutCount(m, kTenPow12);
            const Decimal m12 = Dec(m12Count) / tenPow12;
            // The exact double product decides: compiled without contraction, as written.
            const double product = m12.ToDouble() * 1e12;
            const bool accepted =
                test == ProductTest::AgainstDecimal
                    ? product == static_cast<double>(Trunc64((m12 * tenPow12).ToDouble()))
                    : product == static_cast<double>(Trunc64(product));
            if (accepted) {
                result.p = p;
                result.r = r;
                result.mNum = mNum;
                result.mDen = mDen;
                result.fpfd = fpfd;
                result.n = vco / f;
                result.m12 = m12;
                return true;
            }
        }
    }
}

std::uint64_t RCode(std::uint64_t r) { return r / 2 - 1; }

}  // namespace

SI5346::~SI5346() = default;

bool SI5346::LoopAndGetDividers(Decimal* referenceA, Decimal* outputA, Decimal* referenceB, Decimal* outputB,
                                std::uint64_t* pA, std::uint64_t* pB, std::uint64_t* rCodeA, std::uint64_t* rCodeA2,
                                std::uint64_t* rCodeB, std::uint64_t* rCodeB2, std::uint64_t* mNumA,
                                std::uint64_t* nNumA, std::uint64_t* mDenA, std::uint64_t* nDenA,
                                std::uint64_t* mNumB, std::uint64_t* nNumB, std::uint64_t* mDenB,
                                std::uint64_t* nDenB, std::uint16_t* outputControlA, std::uint16_t* outputControlB) {
    *pA = 1;
    *pB = 1;
    *rCodeA = 0;
    *rCodeA2 = 0;
    *rCodeB = 0;
    *rCodeB2 = 0;
    *mNumA = 0;
    *nNumA = 0;
    *mDenA = kMDenominatorStart;
    *nDenA = kNDenominator;
    *mNumB = 0;
    *nNumB = 0;
    *mDenB = kMDenominatorStart;
    *nDenB = kNDenominator;

    // Copies first: the callers may hand the same value for several positions.
    const Decimal refA = *referenceA;
    const Decimal outA = *outputA;
    const Decimal refB = *referenceB;
    const Decimal outB = *outputB;

    PllDividers a;
    PllDividers b;
    if (!SearchPll(*this, refA, outA, ProductTest::AgainstDecimal, a) ||
        !SearchPll(*this, refB, outB, ProductTest::WholeDouble, b)) {
        return false;
    }

    *pA = a.p;
    *rCodeA = RCode(a.r);
    *rCodeA2 = RCode(a.r);
    *mNumA = a.mNum;
    *mDenA = a.mDen;
    *pB = b.p;
    *rCodeB = RCode(b.r);
    *rCodeB2 = RCode(b.r);
    *mNumB = b.mNum;
    *mDenB = b.mDen;

    *nNumA = Trunc64((a.n * Dec(*nDenA)).ToDouble());
    *nNumB = Trunc64((b.n * Dec(*nDenB)).ToDouble());

    // Compares the feedback ratio with the requested output, as the chip's output setting expects.
    *outputControlA = a.m12.ToDouble() == outA.ToDouble() ? 6 : 2;
    *outputControlB = b.m12.ToDouble() == outB.ToDouble() ? 6 : 2;

    *outputA = Decimal((a.fpfd * Dec(a.mNum) / (Dec(a.r) * Dec(a.mDen))).ToDouble());
    *outputB = Decimal((b.fpfd * Dec(b.mNum) / (Dec(b.r) * Dec(b.mDen))).ToDouble());
    return true;
}

double SI5346::dec2frac(double x, double* denominator) {
    if (!std::isfinite(x)) {
        *denominator = 1.0;
        return x;
    }
    if (x < 0.0) {
        // The digit split below works on magnitudes.
        return -dec2frac(-x, denominator);
    }
    std::string text = prd(x, 9);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);

    const Decimal exact(value);
    const double whole = std::trunc(exact.ToDouble());
    text = prd(exact.ToDouble(), 9);

    // The fraction digits are what follows the point of the whole part's text.
    const std::string::size_type point = text.find('.');
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);

    double den = 1.0;
    for (std::string::size_type i = 0; i < fraction.size(); ++i) {
        den *= 10.0;
    }
    double digits = 0.0;
    if (!fraction.empty()) {
        std::from_chars(fraction.data(), fraction.data() + fraction.size(), digits);
    }
    *denominator = den;
    return digits + den * whole;
}

std::pair<std::int64_t, std::int64_t> SI5346::dec2rat2(long double x, std::uint16_t numeratorBits,
                                                       std::uint16_t denominatorBits, long double tolerance) const {
    // Non-finite values have no fraction; the loop below would never end on them.
    if (!(x > 0.0L) || !std::isfinite(x)) {
        return {0, 1};
    }
    // The limits are taken in double, as the chip's field widths are quoted.
    const double numeratorLimit = std::pow(2.0, static_cast<double>(numeratorBits)) - 1.0;
    const double denominatorLimit = std::pow(2.0, static_cast<double>(denominatorBits)) - 1.0;
    const long double nMax = numeratorLimit;
    const long double dMax = denominatorLimit;

    const long double smallest = 1.0L / std::min(nMax, dMax);
    const long double e = tolerance > smallest ? tolerance : smallest;

    long double a = std::floor(x);
    if (x - a < e) {
        return {TruncToInt64(x), 1};
    }
    if (tolerance >= 1.0L) {
        return {1, 1};
    }

    long double y = x;
    long double qPrev = 0.0L;
    long double q = 1.0L;
    // The best fraction so far over q = 1 is the whole part.
    long double k = a;
    for (;;) {
        y = 1.0L / (y - a);
        a = std::floor(y);
        const long double qNew = a * q + qPrev;
        if (qNew > dMax) {
            return {TruncToInt64(k), TruncToInt64(q)};
        }
        const long double pNew = std::round(x * qNew);  // halves away from zero
        if (pNew > nMax) {
            return {TruncToInt64(k), TruncToInt64(q)};
        }
        if (std::fabs(x - pNew / qNew) <= tolerance) {
            return {TruncToInt64(pNew), TruncToInt64(qNew)};
        }
        k = pNew;
        qPrev = q;
        q = qNew;
    }
}

std::string prd(double x, std::int32_t digits) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(digits);
    stream << x;
    std::string text = stream.str();

    // Drop a run of two or more zeros at the end; a single trailing zero stays.
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type zero = text.find('0', from);
        if (zero == std::string::npos || zero + 1 == text.size()) {
            break;
        }
        from = zero + 1;
        if (text.find_first_not_of('0', from) == std::string::npos) {
            text.erase(zero);
            break;
        }
    }
    return text;
}

std::string prd(const Decimal& x, std::int32_t digits) { return prd(x.ToDouble(), digits); }

}  // namespace ZTBERT
