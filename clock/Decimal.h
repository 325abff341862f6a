#ifndef ZTBERT_CLOCK_DECIMAL_H
#define ZTBERT_CLOCK_DECIMAL_H

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

namespace ZTBERT {

// Rounding mode handed to every rounding call of the decimal library (0: nearest, ties to even).
extern std::int32_t roundingMode_;

// Exception flags of every decimal operation, ORed in as they happen (0x01 invalid, 0x04 zero
// divide, 0x08 overflow, 0x10 underflow, 0x20 inexact). Each call collects its own flags first and
// merges them atomically, so calculations on several threads never race on this word.
extern std::atomic<std::uint32_t> flagBits_;

// Word form of a decimal: (-1)^sign x (hi x 2^64 + mid x 2^32 + lo) / 10^scale.
class CSDecimal {
public:
    CSDecimal() = default;

    std::uint32_t flags() const { return flags_; }
    std::uint32_t hi() const { return hi_; }
    std::uint32_t mid() const { return mid_; }
    std::uint32_t lo() const { return lo_; }

    void setcoeff(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi);
    int sign() const;
    void setsign(int sign);
    // Digits after the point, bits 16-20 of flags.
    std::uint32_t scale() const;
    // Stores the low byte of the argument in bits 16-23 of flags.
    void setscale(std::uint32_t scale);

private:
    std::uint32_t flags_ = 0;  // bits 16-23 scale, bit 31 sign
    std::uint32_t hi_ = 0;     // coefficient bits 64-95
    std::uint32_t lo_ = 0;     // coefficient bits 0-31
    std::uint32_t mid_ = 0;    // coefficient bits 32-63
};

// A 128-bit decimal floating-point value (IEEE 754-2008 decimal128, binary integer encoding).
// Every operation is one call into the decimal library with roundingMode_ and flagBits_.
class Decimal {
public:
    // Zero.
    Decimal();
    Decimal(std::string text);
    Decimal(const Decimal& other) = default;
    Decimal& operator=(const Decimal& other) = default;
    Decimal(float x);
    Decimal(double x);
    Decimal(unsigned int x);
    Decimal(unsigned long long x);
    Decimal(int x);
    Decimal(long long x);
    Decimal(const CSDecimal& bits);
    virtual ~Decimal();

    float ToFloat() const;
    double ToDouble() const;
    // floor true: toward minus infinity; false: toward plus infinity.
    std::int32_t ToInt32(bool floor) const;
    std::uint32_t ToUInt32(bool floor) const;
    std::int64_t ToInt64(bool floor) const;
    std::uint64_t ToUInt64(bool floor) const;

    Decimal operator+(const Decimal& right) const;
    Decimal operator-(const Decimal& right) const;
    Decimal operator*(const Decimal& right) const;
    Decimal operator/(const Decimal& right) const;
    Decimal operator%(const Decimal& right) const;
    Decimal& operator+=(const Decimal& right);
    Decimal& operator-=(const Decimal& right);
    Decimal& operator*=(const Decimal& right);
    Decimal& operator/=(const Decimal& right);
    Decimal& operator++();
    Decimal& operator--();
    Decimal operator++(int);
    Decimal operator--(int);

    // Loose orderings: a < b is "not b < a" and a > b is "not b > a", so both hold for equal
    // operands and whenever either is NaN. The divider search relies on that at its limits.
    bool operator<(const Decimal& right) const;
    bool operator>(const Decimal& right) const;
    bool operator==(const Decimal& right) const;
    bool operator!=(const Decimal& right) const;
    bool operator<=(const Decimal& right) const;
    bool operator>=(const Decimal& right) const;

    // Sign, digits and a decimal point where the exponent puts one ("+123.45", "+.12345", "+42").
    std::string ToString() const;
    void UnPack(std::uint32_t& lo, std::uint32_t& mid, std::uint32_t& hi, int& exponent, int& sign) const;
    CSDecimal ToBits() const;
    void Pack(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, int exponent, int sign);

private:
    std::uint64_t words_[2];  // decimal128, low word first
};

}  // namespace ZTBERT

namespace ZTDSO {
std::ostream& operator<<(std::ostream& stream, const ZTBERT::Decimal& value);
}

#endif
