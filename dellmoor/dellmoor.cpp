#include "dellmoor.h"

#include "sjis_code.h"

#include <cstdint>

namespace {

// The values of escape_state: how much of an escape has been read. Nothing
// read in states 1..3 has been written yet.
constexpr int TEXT = 0;             // no escape in progress
constexpr int BACKSLASH_READ = 1;   // a backslash
constexpr int ESCAPE_OPENED = 2;    // a backslash and an x or X
constexpr int FIRST_DIGIT_READ = 3; // and one digit, its value times 16 in escape_value

// One line on standard output, after the bytes converted so far. The
// question marks are part of the text; the offending byte is not shown.
constexpr char SYNTAX_ERROR_MESSAGE[] = "Syntax error detected by \\x??\n";

// The value 0..15 of a hexadecimal digit of either case, or -1 for any
// other byte. Letters and digits are those of plain ASCII only.
int hex_digit_value(unsigned char b) {
    unsigned v = b;
    if (v >= 0x61 && v <= 0x7A) v -= 0x20;
    if (v >= 0x41 && v <= 0x46) return static_cast<int>(v - 0x37);
    if (v >= 0x30 && v <= 0x39) return static_cast<int>(v & 0x0F);
    return -1;
}

} // namespace

// A backslash, an x or X and two hexadecimal digits of either case give the
// byte of their value when it lies in 0xA1..0xDF, and otherwise the escape
// again in its written form (lower-case x, upper-case digits). Any other
// backslash is copied with the byte after it, which is not examined
// further, so backslashes pair from the left. Shift_JIS is not known here:
// a trail byte 0x5C is a backslash like any other. An escape cut off by the
// end of the input is dropped.
int dellmoor_filter(in_stream& in, out_stream& out) {
    int escape_state = TEXT;
    std::uint16_t escape_value = 0;
    for (int c; (c = in.get()) >= 0;) {
        const unsigned char b = static_cast<unsigned char>(c);
        switch (escape_state) {
        case TEXT:
            if (b == '\\')
                escape_state = BACKSLASH_READ;
            else
                out.put(b);
            break;
        case BACKSLASH_READ:
            if (b == 'x' || b == 'X') {
                escape_state = ESCAPE_OPENED;
            } else {
                out.put('\\');
                out.put(b);
                escape_state = TEXT;
            }
            break;
        case ESCAPE_OPENED:
        case FIRST_DIGIT_READ: {
            const int digit = hex_digit_value(b);
            if (digit < 0) {
                // The escape read so far and the offending byte are dropped,
                // and the rest of the input is left unread.
                for (const char* m = SYNTAX_ERROR_MESSAGE; *m != '\0'; ++m)
                    out.put(static_cast<unsigned char>(*m));
                return DELLMOOR_SYNTAX_ERROR;
            }
            if (escape_state == ESCAPE_OPENED) {
                escape_value = static_cast<std::uint16_t>(digit << 4);
                escape_state = FIRST_DIGIT_READ;
                break;
            }
            escape_value |= static_cast<std::uint16_t>(digit);
            if (escape_value >= 0xA1 && escape_value <= 0xDF) {
                out.put(static_cast<unsigned char>(escape_value));
            } else {
                out.put('\\');
                out.put('x');
                out.put(static_cast<unsigned char>(HEX_DIGITS[escape_value >> 4]));
                out.put(static_cast<unsigned char>(HEX_DIGITS[escape_value & 0x0F]));
            }
            escape_state = TEXT;
            break;
        }
        }
    }
    return 0;
}
