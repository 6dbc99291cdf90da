#include "brisel.h"

#include "byte_scan.h"
#include "sjis_code.h"

#include <bit>
#include <cstdint>
#include <cstring>

// Each double-byte character becomes its JIS code; a run of them stands
// between KANJI_IN and KANJI_OUT. A run opens only when its first pair is
// complete, and nothing is added at the end of the input.
int brisel_filter(in_stream& in, out_stream& out) {
    bool kanji_mode = false;   // KANJI_IN written, no KANJI_OUT since
    bool byte_pending = false; // a lead byte is held in pair_code
    std::uint16_t pair_code = 0;
    for (int c; (c = in.get()) >= 0;) {
        if (byte_pending) {
            // Whatever the byte is, it completes the pair.
            pair_code |= static_cast<std::uint16_t>(c);
            const std::uint16_t jis = sjis_to_jis(pair_code);
            if (!kanji_mode) {
                kanji_mode = true;
                out.put(KANJI_IN);
            }
            out.put(static_cast<unsigned char>(jis >> 8));
            out.put(static_cast<unsigned char>(jis & 0xFF));
            byte_pending = false;
        } else if (is_sjis_lead(static_cast<unsigned>(c))) {
            byte_pending = true;
            pair_code = static_cast<std::uint16_t>(c << 8);
        } else {
            if (kanji_mode) {
                kanji_mode = false;
                out.put(KANJI_OUT);
            }
            out.put(static_cast<unsigned char>(c));
        }
    }
    return 0;
}

namespace {

// Converts the pairs at p[0..15] while their first bytes are lead bytes:
// writes 16 bytes to o, of which the first 2 * (returned count) are the JIS
// codes of those pairs (0x00 0x00 for a pair with an invalid trail byte).
unsigned convert_pairs(const unsigned char* p, unsigned char* o) {
    const byte_vec x = load_bytes(p);
    const unsigned lead_lanes = lead_bits(x) & 0x5555;
    store_bytes(o, jis_of_pairs(x));
    return static_cast<unsigned>(std::countr_zero((~lead_lanes & 0x5555u) | 0x10000u)) / 2;
}

} // namespace

// The same conversion, working on the stream buffers directly: single-byte
// characters are copied sixteen at a time up to the next lead byte or LF,
// and a run of pairs is converted eight pairs at a time. The output position
// lives in a local pointer (a byte store could alias out.len) and goes back
// to the stream before each flush. Output to a terminal goes byte by byte
// through the plain loop.
int brisel_filter_fast(in_stream& in, out_stream& out) {
    if (out.limit < STREAM_BLOCK) return brisel_filter(in, out);
    bool kanji_mode = false;
    bool byte_pending = false;
    std::uint16_t pair_code = 0;
    unsigned char* o = out.buf + out.len;
    unsigned char* const o_full = out.buf + STREAM_BLOCK;
    while (in.cur != in.end || in.refill()) {
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        // Each step hands over at most 20 bytes, which the slack of the
        // output buffer takes.
        if (byte_pending) {
            // A pair split by the end of the last block.
            if (o >= o_full) {
                out.len = static_cast<std::size_t>(o - out.buf);
                out.flush();
                o = out.buf;
            }
            const std::uint16_t jis = sjis_to_jis(static_cast<std::uint16_t>(pair_code | *p++));
            if (!kanji_mode) {
                kanji_mode = true;
                *o++ = KANJI_IN;
            }
            *o++ = static_cast<unsigned char>(jis >> 8);
            *o++ = static_cast<unsigned char>(jis & 0xFF);
            byte_pending = false;
        }
        while (p != e) {
            if (o >= o_full) {
                out.len = static_cast<std::size_t>(o - out.buf);
                out.flush();
                o = out.buf;
            }
            if (!kanji_mode) {
                if (e - p >= static_cast<std::ptrdiff_t>(SCAN_WIDTH)) {
                    const byte_vec x = load_bytes(p);
                    const unsigned stop = lead_bits(x) | eq_bits(x, '\n');
                    std::memcpy(o, p, SCAN_WIDTH);
                    const unsigned n = stop ? static_cast<unsigned>(std::countr_zero(stop))
                                            : static_cast<unsigned>(SCAN_WIDTH);
                    o += n;
                    p += n;
                    if (n == SCAN_WIDTH) continue;
                }
                const unsigned char c = *p;
                if (c == '\n') {
                    *o++ = '\r';
                    *o++ = '\n';
                    ++p;
                    continue;
                }
                if (!is_sjis_lead(c)) {
                    *o++ = c;
                    ++p;
                    continue;
                }
                if (p + 1 == e) {
                    byte_pending = true;
                    pair_code = static_cast<std::uint16_t>(c << 8);
                    ++p;
                    break;
                }
                kanji_mode = true;
                *o++ = KANJI_IN;
                continue;
            }
            // Inside a run, nothing held.
            if (e - p >= static_cast<std::ptrdiff_t>(SCAN_WIDTH)) {
                const unsigned pairs = convert_pairs(p, o);
                o += 2 * pairs;
                p += 2 * pairs;
                if (pairs < SCAN_WIDTH / 2) {
                    // The byte at p is no lead byte: the run ends before it.
                    kanji_mode = false;
                    *o++ = KANJI_OUT;
                }
                continue;
            }
            const unsigned char c = *p;
            if (!is_sjis_lead(c)) {
                kanji_mode = false;
                *o++ = KANJI_OUT;
                continue;
            }
            if (p + 1 == e) {
                byte_pending = true;
                pair_code = static_cast<std::uint16_t>(c << 8);
                ++p;
                break;
            }
            const std::uint16_t jis = sjis_to_jis(static_cast<std::uint16_t>(c << 8 | p[1]));
            *o++ = static_cast<unsigned char>(jis >> 8);
            *o++ = static_cast<unsigned char>(jis & 0xFF);
            p += 2;
        }
        in.cur = e;
    }
    out.len = static_cast<std::size_t>(o - out.buf);
    return 0;
}
