/*
 * Both _itoa_s overloads hand the array's own size to one snprintf-based formatter, so output is
 * cut to fit and ends in a terminator.
 */
#include "link/LinuxTools.h"

#include <cstddef>
#include <cstdio>

namespace korvex {

namespace {

int FormatNumber(int value, char* buffer, size_t size, int radix) {
    switch (radix) {
    case 8:
        // Octal and hexadecimal print the bit pattern unsigned: -1 in hexadecimal is ffffffff,
        // which a 5-byte buffer cuts to ffff.
        return std::snprintf(buffer, size, "%o", static_cast<unsigned int>(value));
    case 10:
        return std::snprintf(buffer, size, "%d", value);
    case 16:
        return std::snprintf(buffer, size, "%x", static_cast<unsigned int>(value));
    case 2:
        return 0;
    default:
        return 1;
    }
}

} // namespace

int _itoa_s(int value, char (&buffer)[5], int radix) {
    return FormatNumber(value, buffer, sizeof(buffer), radix);
}

int _itoa_s(int value, char (&buffer)[8], int radix) {
    return FormatNumber(value, buffer, sizeof(buffer), radix);
}

} // namespace korvex
