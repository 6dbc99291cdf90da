#include "pennick.h"

#include "byte_scan.h"
#include "kana_escape.h"
#include "sjis_code.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// One byte through the conversion.
inline void pennick_step(bool& trail_expected, unsigned char b, out_stream& out) {
    if (trail_expected) {
        trail_expected = false;
        out.put(b);
    } else if (is_sjis_lead(b)) {
        trail_expected = true;
        out.put(b);
    } else if (is_half_width_kana(b)) {
        put_kana_escape(out, b);
    } else {
        out.put(b);
    }
}

} // namespace

// Every half-width katakana byte (0xA1..0xDF) that stands as a character of
// its own becomes the kana escape: a backslash, a lower-case x and two
// upper-case hexadecimal digits (0xB1 gives \xB1). Pairs are counted from
// the start of the text: the byte after a lead byte is its trail byte,
// copied unexamined, and never itself taken as a lead byte. No byte is held
// back, so nothing is pending at the end of the input.
int pennick_filter(in_stream& in, out_stream& out) {
    bool trail_expected = false; // the previous byte was a lead byte
    for (int c; (c = in.get()) >= 0;)
        pennick_step(trail_expected, static_cast<unsigned char>(c), out);
    return 0;
}

namespace {

// What a byte that is not copied becomes: CR LF for an LF, the kana escape
// for a half-width katakana byte standing alone.
constexpr std::array<byte_spelling, 256> make_replacements() {
    std::array<byte_spelling, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        if (b == '\n')
            t[b] = {{'\r', '\n', 0, 0}, 2};
        else if (is_half_width_kana(b))
            t[b] = kana_escape(b);
    }
    return t;
}

constexpr std::array<byte_spelling, 256> REPLACEMENTS = make_replacements();

// Input bytes taken 64 at a time; the copies below read up to 128 bytes
// ahead and write up to 4 * 64 + 64 bytes past the output position.
constexpr std::ptrdiff_t STEP = SCAN_WIDTH_4;
constexpr std::ptrdiff_t READ_AHEAD = 2 * STEP;
constexpr std::size_t FLUSH_AT = STREAM_BLOCK + OUT_SLACK - 5 * STEP;

} // namespace

// The same conversion, working on the stream buffers directly, 64 bytes at
// a time: masks tell the lead bytes, which of them are paired from the left
// (and so which bytes are trail bytes), and the bytes that change (an LF,
// and a half-width katakana byte that is no trail byte). Everything between
// the bytes that change is copied in bulk, double-byte runs included. The
// last bytes of each input block, and output to a terminal, go byte by byte
// through the plain loop's steps.
int pennick_filter_fast(in_stream& in, out_stream& out) {
    if (out.limit < STREAM_BLOCK) return pennick_filter(in, out);
    bool trail_expected = false;
    while (in.cur != in.end || in.refill()) {
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        unsigned char* o = out.buf + out.len;
        for (; e - p >= READ_AHEAD; p += STEP) {
            o = out.flush_past(o, out.buf + FLUSH_AT);
            const byte_vec_4 x = load_bytes_4(p);
            const std::uint64_t trails = taken_bits(lead_bits(x), trail_expected);
            std::uint64_t changed = (range_bits(x, 0xA1, 0xDF) & ~trails) | eq_bits(x, '\n');
            unsigned from = 0; // bytes before it are written
            while (changed != 0) {
                const unsigned i = static_cast<unsigned>(std::countr_zero(changed));
                changed &= changed - 1;
                std::memcpy(o, p + from, STEP);
                o += i - from;
                const byte_spelling& r = REPLACEMENTS[p[i]];
                std::memcpy(o, r.bytes, sizeof r.bytes);
                o += r.len;
                from = i + 1;
            }
            std::memcpy(o, p + from, STEP);
            o += STEP - from;
        }
        out.len = static_cast<std::size_t>(o - out.buf);
        for (; p != e; ++p)
            pennick_step(trail_expected, *p, out);
        in.cur = e;
    }
    return 0;
}
