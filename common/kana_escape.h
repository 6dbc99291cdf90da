// The kana escape: a backslash, a lower-case x and the two upper-case
// hexadecimal digits of a byte value, so that 0xB1 is written \xB1.
#ifndef KANA_ESCAPE_H
#define KANA_ESCAPE_H

#include "hex_digits.h"

// The half-width katakana that stand as characters of their own.
constexpr bool is_half_width_kana(unsigned b) {
    return b >= 0xA1 && b <= 0xDF;
}

// The value 0..15 of a hexadecimal digit of either case, as dellmoor reads
// the digits of an escape, or -1 for any other byte. Letters and digits are
// those of plain ASCII only.
constexpr int hex_digit_value(unsigned char b) {
    unsigned v = b;
    if (v >= 0x61 && v <= 0x7A) v -= 0x20;
    if (v >= 0x41 && v <= 0x46) return static_cast<int>(v - 0x37);
    if (v >= 0x30 && v <= 0x39) return static_cast<int>(v & 0x0F);
    return -1;
}

// A short run of bytes that one byte is written as.
struct byte_spelling {
    unsigned char bytes[4];
    unsigned char len;
};

constexpr byte_spelling kana_escape(unsigned value) {
    return {{'\\', 'x', hex_digit(value >> 4), hex_digit(value)}, 4};
}

// Out: out_stream, or the bulk loops' bulk_out.
template <class Out> void put_kana_escape(Out& out, unsigned value) {
    const byte_spelling e = kana_escape(value);
    for (unsigned char c : e.bytes)
        out.put(c);
}

#endif
