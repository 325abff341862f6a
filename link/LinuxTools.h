#ifndef ZT_LINK_LINUXTOOLS_H
#define ZT_LINK_LINUXTOOLS_H

namespace korvex {

// Formats `value` into `buffer` (its size is the limit): radix 8 octal, 10 decimal, 16 lower-case
// hexadecimal, returning the formatter's result; radix 2 writes nothing and returns 0; any other
// radix returns 1.
int _itoa_s(int value, char (&buffer)[5], int radix);
int _itoa_s(int value, char (&buffer)[8], int radix);

} // namespace korvex

#endif
