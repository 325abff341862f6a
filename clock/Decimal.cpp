/*
 * Gives 128-bit decimal arithmetic by handing every operation to the BID decimal library. Each
 * method copies `words_` into a BID_UINT128, calls the library with the shared rounding mode and a
 * per-call CallFlags, and copies the result back. When a call's CallFlags is destroyed, its flags
 * are ORed into flagBits_. UnPack, Pack and ToBits convert between the encoded words and a sign,
 * coefficient and power-of-ten exponent, which is the form CSDecimal holds.
 */
#include "clock/Decimal.h"

#include <bid_conf.h>
#include <bid_functions.h>

#include <cstdlib>
#include <cstring>

namespace ZTBERT {

std::int32_t roundingMode_ = 0;
// Zero divide and overflow are marked from the start.
std::atomic<std::uint32_t> flagBits_{0x0C};

namespace {

// Stored exponent equals the real exponent plus this bias, so an exponent of -2 is stored as 6174.
constexpr int kExponentBias = 6176;
constexpr int kMaxBiasedExponent = 12287;
constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;
// When both of these bits are set, the word uses the large-coefficient or special form rather than
// the plain one.
constexpr std::uint64_t kSteeringBits = 0x6000000000000000ULL;  // the two bits below the sign
constexpr std::uint64_t kSpecialBits = 0x7800000000000000ULL;   // infinity or NaN
// In the plain form, bits 0-48 of the high word are the top of the coefficient and bits 49-62 are
// the biased exponent.
constexpr std::uint64_t kCoefficientHighMask = (1ULL << 49) - 1;
constexpr std::uint64_t kPayloadHighMask = (1ULL << 47) - 1;

// 10^34 is below 2^128, so the largest power used here still fits.
constexpr unsigned __int128 Pow10(int n) {
    unsigned __int128 value = 1;
    for (int i = 0; i < n; ++i) {
        value *= 10;
    }
    return value;
}

// Collects one call's exception flags and merges them into flagBits_ when the call is done.
class CallFlags {
public:
    CallFlags() = default;
    // Copies are deleted so that each call's flags are merged exactly once.
    CallFlags(const CallFlags&) = delete;
    CallFlags& operator=(const CallFlags&) = delete;
    ~CallFlags() {
        if (word_ != 0) {
            // Relaxed ordering is enough because the flag word is only ever ORed into; no other
            // data is published through it.
            flagBits_.fetch_or(word_, std::memory_order_relaxed);
        }
    }
    _IDEC_flags* Word() { return &word_; }

private:
    _IDEC_flags word_ = 0;
};

// Read on every call, so a change to roundingMode_ takes effect from the next operation.
_IDEC_round Rounding() { return static_cast<_IDEC_round>(roundingMode_); }

// Word 0 is the low half on both sides, so the copy keeps the same order as `words_`.
BID_UINT128 ToBid(const std::uint64_t (&words)[2]) {
    BID_UINT128 value;
    value.w[0] = words[0];
    value.w[1] = words[1];
    return value;
}

void FromBid(const BID_UINT128& value, std::uint64_t (&words)[2]) {
    words[0] = value.w[0];
    words[1] = value.w[1];
}

}  // namespace

// ---- CSDecimal ----

void CSDecimal::setcoeff(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi) {
    lo_ = lo;
    mid_ = mid;
    hi_ = hi;
}

int CSDecimal::sign() const { return (flags_ & 0x80000000U) != 0 ? -1 : 1; }

void CSDecimal::setsign(int sign) {
    if (sign < 0) {
        flags_ |= 0x80000000U;
    } else {
        flags_ &= ~0x80000000U;
    }
}

std::uint32_t CSDecimal::scale() const { return (flags_ >> 16) & 0x1FU; }

// Clears bits 16-23 before writing, so an earlier scale never leaks into the new one.
void CSDecimal::setscale(std::uint32_t scale) { flags_ = (flags_ & ~0x00FF0000U) | ((scale & 0xFFU) << 16); }

// ---- Decimal: construction ----

Decimal::Decimal() { FromBid(__bid128_from_int32(0), words_); }

Decimal::Decimal(std::string text) {
    CallFlags flags;
    FromBid(__bid128_from_string(text.data(), Rounding(), flags.Word()), words_);
}

Decimal::Decimal(float x) {
    CallFlags flags;
    FromBid(__binary32_to_bid128(x, Rounding(), flags.Word()), words_);
}

Decimal::Decimal(double x) {
    CallFlags flags;
    FromBid(__binary64_to_bid128(x, Rounding(), flags.Word()), words_);
}

// The integer constructors pass no rounding mode and no flags, because every 32- or 64-bit integer
// fits exactly in 34 digits.
Decimal::Decimal(unsigned int x) { FromBid(__bid128_from_uint32(x), words_); }

Decimal::Decimal(unsigned long long x) { FromBid(__bid128_from_uint64(x), words_); }

Decimal::Decimal(int x) { FromBid(__bid128_from_int32(x), words_); }

Decimal::Decimal(long long x) { FromBid(__bid128_from_int64(x), words_); }

Decimal::Decimal(const CSDecimal& bits) {
    // A scale of s becomes exponent -s. For example, coefficient 12345 with scale 2 packs as
    // 123.45.
    Pack(bits.lo(), bits.mid(), bits.hi(), -static_cast<int>(bits.scale()), bits.sign());
}

Decimal::~Decimal() = default;

// ---- conversions ----

float Decimal::ToFloat() const {
    CallFlags flags;
    return __bid128_to_binary32(ToBid(words_), Rounding(), flags.Word());
}

double Decimal::ToDouble() const {
    CallFlags flags;
    return __bid128_to_binary64(ToBid(words_), Rounding(), flags.Word());
}

std::int32_t Decimal::ToInt32(bool floor) const {
    CallFlags flags;
    // For -2.5, floor gives -3 and ceil gives -2.
    return floor ? __bid128_to_int32_floor(ToBid(words_), flags.Word()) : __bid128_to_int32_ceil(ToBid(words_), flags.Word());
}

std::uint32_t Decimal::ToUInt32(bool floor) const {
    CallFlags flags;
    return floor ? __bid128_to_uint32_floor(ToBid(words_), flags.Word()) : __bid128_to_uint32_ceil(ToBid(words_), flags.Word());
}

std::int64_t Decimal::ToInt64(bool floor) const {
    CallFlags flags;
    return floor ? __bid128_to_int64_floor(ToBid(words_), flags.Word()) : __bid128_to_int64_ceil(ToBid(words_), flags.Word());
}

std::uint64_t Decimal::ToUInt64(bool floor) const {
    CallFlags flags;
    return floor ? __bid128_to_uint64_floor(ToBid(words_), flags.Word()) : __bid128_to_uint64_ceil(ToBid(words_), flags.Word());
}

// ---- arithmetic ----

Decimal Decimal::operator+(const Decimal& right) const {
    // Each binary operator copies the left operand and applies its compound form, so every
    // operation is one library call.
    Decimal result(*this);
    return result += right;
}

Decimal Decimal::operator-(const Decimal& right) const {
    Decimal result(*this);
    return result -= right;
}

Decimal Decimal::operator*(const Decimal& right) const {
    Decimal result(*this);
    return result *= right;
}

Decimal Decimal::operator/(const Decimal& right) const {
    Decimal result(*this);
    return result /= right;
}

Decimal Decimal::operator%(const Decimal& right) const {
    CallFlags flags;
    Decimal result;
    // This is the IEEE remainder, where the quotient is rounded to nearest, so 7 % 4 is -1. No
    // rounding mode is passed because the result is exact.
    FromBid(__bid128_rem(ToBid(words_), ToBid(right.words_), flags.Word()), result.words_);
    return result;
}

Decimal& Decimal::operator+=(const Decimal& right) {
    CallFlags flags;
    FromBid(__bid128_add(ToBid(words_), ToBid(right.words_), Rounding(), flags.Word()), words_);
    return *this;
}

Decimal& Decimal::operator-=(const Decimal& right) {
    CallFlags flags;
    FromBid(__bid128_sub(ToBid(words_), ToBid(right.words_), Rounding(), flags.Word()), words_);
    return *this;
}

Decimal& Decimal::operator*=(const Decimal& right) {
    CallFlags flags;
    FromBid(__bid128_mul(ToBid(words_), ToBid(right.words_), Rounding(), flags.Word()), words_);
    return *this;
}

Decimal& Decimal::operator/=(const Decimal& right) {
    CallFlags flags;
    FromBid(__bid128_div(ToBid(words_), ToBid(right.words_), Rounding(), flags.Word()), words_);
    return *this;
}

Decimal& Decimal::operator++() {
    CallFlags flags;
    // For magnitudes of 10^34 and above, the added one can be rounded away.
    FromBid(__bid128_add(ToBid(words_), __bid128_from_int32(1), Rounding(), flags.Word()), words_);
    return *this;
}

Decimal& Decimal::operator--() {
    CallFlags flags;
    FromBid(__bid128_sub(ToBid(words_), __bid128_from_int32(1), Rounding(), flags.Word()), words_);
    return *this;
}

Decimal Decimal::operator++(int) {
    Decimal old(*this);
    ++*this;
    return old;
}

Decimal Decimal::operator--(int) {
    Decimal old(*this);
    --*this;
    return old;
}

// ---- comparisons ----

bool Decimal::operator<(const Decimal& right) const {
    CallFlags flags;
    // Negated swap: 3 < 5 asks whether 5 < 3, gets 0 and returns true. 5 < 3 asks whether 3 < 5,
    // gets 1 and returns false.
    return __bid128_quiet_less(ToBid(right.words_), ToBid(words_), flags.Word()) == 0;
}

bool Decimal::operator>(const Decimal& right) const {
    CallFlags flags;
    return __bid128_quiet_greater(ToBid(right.words_), ToBid(words_), flags.Word()) == 0;
}

bool Decimal::operator==(const Decimal& right) const {
    CallFlags flags;
    // A NaN is unequal to everything, itself included.
    return __bid128_quiet_equal(ToBid(words_), ToBid(right.words_), flags.Word()) != 0;
}

bool Decimal::operator!=(const Decimal& right) const {
    CallFlags flags;
    return __bid128_quiet_not_equal(ToBid(words_), ToBid(right.words_), flags.Word()) != 0;
}

bool Decimal::operator<=(const Decimal& right) const {
    CallFlags flags;
    return __bid128_quiet_less_equal(ToBid(words_), ToBid(right.words_), flags.Word()) != 0;
}

bool Decimal::operator>=(const Decimal& right) const {
    CallFlags flags;
    return __bid128_quiet_greater_equal(ToBid(words_), ToBid(right.words_), flags.Word()) != 0;
}

// ---- text and word forms ----

std::string Decimal::ToString() const {
    char buffer[1024];
    // Zeroing the buffer first ensures the text is terminated wherever the library stops writing.
    std::memset(buffer, 0, sizeof buffer);
    {
        CallFlags flags;
        __bid128_to_string(buffer, ToBid(words_), flags.Word());
    }
    std::string text(buffer);
    const std::string::size_type e = text.find('E');
    if (e == std::string::npos) {
        return text;  // infinities and NaNs
    }
    const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
    text.resize(e);  // sign and coefficient digits

    // Counts the coefficient digits, leaving out the leading sign character.
    const std::string::size_type digits = text.size() - 1;
    if (exponent > 0) {
        // Scaled up: write the zeros out, but keep a plain zero short.
        if (text.compare(1, std::string::npos, "0") != 0) {
            // "+5E+3" becomes "+5000", while "+0E+3" stays "+0".
            text.append(static_cast<std::string::size_type>(exponent), '0');
        }
    } else if (exponent < 0) {
        const std::string::size_type fraction = static_cast<std::string::size_type>(-exponent);
        if (fraction > digits) {
            // More places than digits: the missing leading zeros go after the point.
            text.insert(1, fraction - digits, '0');
        }
        // "+12345E-2" becomes "+123.45". For "+12345E-7", two zeros go in first ("+0012345"), then
        // the point goes in at position 1, giving "+.0012345".
        text.insert(text.size() - fraction, 1, '.');
    }
    return text;
}

void Decimal::UnPack(std::uint32_t& lo, std::uint32_t& mid, std::uint32_t& hi, int& exponent, int& sign) const {
    const std::uint64_t low = words_[0];
    const std::uint64_t high = words_[1];
    sign = (high & kSignBit) != 0 ? -1 : 1;

    // In the plain form the coefficient is the 49 high-word bits joined to the 64-bit low word.
    if ((high & kSteeringBits) != kSteeringBits) {
        std::uint64_t coefficientHigh = high & kCoefficientHighMask;
        std::uint64_t coefficientLow = low;
        const unsigned __int128 coefficient = (static_cast<unsigned __int128>(coefficientHigh) << 64) | coefficientLow;
        if (coefficient >= Pow10(34)) {
            coefficientHigh = 0;  // non-canonical coefficients read as zero
            coefficientLow = 0;
        }
        // The 14 exponent bits sit at 49-62, so a stored 6174 gives -2.
        exponent = static_cast<int>((high >> 49) & 0x3FFF) - kExponentBias;
        lo = static_cast<std::uint32_t>(coefficientLow);
        mid = static_cast<std::uint32_t>(coefficientLow >> 32);
        // Only the low 96 bits of the coefficient reach lo, mid and hi.
        hi = static_cast<std::uint32_t>(coefficientHigh);
        return;
    }

    if ((high & kSpecialBits) == kSpecialBits) {
        // Infinities and NaNs report the lowest exponent and keep at most a canonical payload.
        exponent = -kExponentBias;
        const unsigned __int128 payload = (static_cast<unsigned __int128>(high & kPayloadHighMask) << 64) | low;
        if (payload >= Pow10(33)) {
            lo = mid = hi = 0;
        } else {
            lo = static_cast<std::uint32_t>(low);
            mid = static_cast<std::uint32_t>(low >> 32);
            hi = static_cast<std::uint32_t>(high);
        }
        return;
    }

    // A coefficient too large for the format: zero, with the exponent from the shifted field.
    lo = mid = hi = 0;
    // In the large-coefficient form, the exponent field sits two bits lower, at bits 47-60.
    exponent = static_cast<int>((high >> 47) & 0x3FFF) - kExponentBias;
}

CSDecimal Decimal::ToBits() const {
    std::uint32_t lo = 0;
    std::uint32_t mid = 0;
    std::uint32_t hi = 0;
    int exponent = 0;
    int sign = 1;
    UnPack(lo, mid, hi, exponent, sign);
    CSDecimal bits;
    bits.setcoeff(lo, mid, hi);
    bits.setsign(sign);
    // CSDecimal has no positive exponent, so the scale is 0 whenever the exponent is zero or more.
    bits.setscale(exponent < 0 ? static_cast<std::uint32_t>(-exponent) : 0U);
    return bits;
}

void Decimal::Pack(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, int exponent, int sign) {
    const std::uint64_t signBit = sign < 0 ? kSignBit : 0;
    const std::uint64_t coefficientLow = (static_cast<std::uint64_t>(mid) << 32) | lo;
    // A 96-bit coefficient is always below 10^34, so only the exponent can fall outside the format.
    const long biased = static_cast<long>(exponent) + kExponentBias;
    // Example: Pack(12345, 0, 0, -2, +1) stores biased 6174 at bit 49 and gives 123.45.
    if (biased >= 0 && biased <= kMaxBiasedExponent) {
        words_[0] = coefficientLow;
        words_[1] = signBit | (static_cast<std::uint64_t>(biased) << 49) | hi;
        return;
    }
    // Out of range: let the library scale the value into the format, with its overflow and
    // underflow rounding and flags.
    BID_UINT128 unscaled;
    unscaled.w[0] = coefficientLow;
    // The value is built with exponent 0 first, then scalbn multiplies it by 10^exponent.
    unscaled.w[1] = signBit | (static_cast<std::uint64_t>(kExponentBias) << 49) | hi;
    CallFlags flags;
    FromBid(__bid128_scalbn(unscaled, exponent, Rounding(), flags.Word()), words_);
}

}  // namespace ZTBERT

namespace ZTDSO {

// Streams the same text as ToString, for example "+123.45".
std::ostream& operator<<(std::ostream& stream, const ZTBERT::Decimal& value) { return stream << value.ToString(); }

}  // namespace ZTDSO
