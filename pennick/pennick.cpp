#include "pennick.h"

#include "sjis_code.h"

// Every half-width katakana byte (0xA1..0xDF) that stands as a character of
// its own becomes the kana escape: a backslash, a lower-case x and two
// upper-case hexadecimal digits (0xB1 gives \xB1). Pairs are counted from
// the start of the text: the byte after a lead byte is its trail byte,
// copied unexamined, and never itself taken as a lead byte. No byte is held
// back, so nothing is pending at the end of the input.
int pennick_filter(in_stream& in, out_stream& out) {
    bool trail_expected = false; // the previous byte was a lead byte
    for (int c; (c = in.get()) >= 0;) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (trail_expected) {
            trail_expected = false;
            out.put(b);
        } else if (is_sjis_lead(b)) {
            trail_expected = true;
            out.put(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            out.put('\\');
            out.put('x');
            out.put(static_cast<unsigned char>(HEX_DIGITS[b >> 4]));
            out.put(static_cast<unsigned char>(HEX_DIGITS[b & 0x0F]));
        } else {
            out.put(b);
        }
    }
    return 0;
}
