#include "brisel.h"

#include "byte_scan.h"
#include "sjis_code.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// One byte through the state machine.
inline void brisel_step(bool& kanji_mode, bool& byte_pending, std::uint16_t& pair_code,
                        unsigned char c, out_stream& out) {
    if (byte_pending) {
        // Whatever the byte is, it completes the pair.
        pair_code |= c;
        const std::uint16_t jis = sjis_to_jis(pair_code);
        if (!kanji_mode) {
            kanji_mode = true;
            out.put(KANJI_IN);
        }
        out.put(static_cast<unsigned char>(jis >> 8));
        out.put(static_cast<unsigned char>(jis & 0xFF));
        byte_pending = false;
    } else if (is_sjis_lead(c)) {
        byte_pending = true;
        pair_code = static_cast<std::uint16_t>(c << 8);
    } else {
        if (kanji_mode) {
            kanji_mode = false;
            out.put(KANJI_OUT);
        }
        out.put(c);
    }
}

} // namespace

// Each double-byte character becomes its JIS code; a run of them stands
// between KANJI_IN and KANJI_OUT. A run opens only when its first pair is
// complete, and nothing is added at the end of the input.
int brisel_filter(in_stream& in, out_stream& out) {
    bool kanji_mode = false;   // KANJI_IN written, no KANJI_OUT since
    bool byte_pending = false; // a lead byte is held in pair_code
    std::uint16_t pair_code = 0;
    for (int c; (c = in.get()) >= 0;)
        brisel_step(kanji_mode, byte_pending, pair_code, static_cast<unsigned char>(c), out);
    return 0;
}

namespace {

// Input bytes taken 64 at a time; the copies below read up to 128 bytes
// ahead and write up to 5 * 64 bytes past the output position (65 bytes,
// up to two put in before each of them, and the 80 bytes copied from the
// last point on).
constexpr std::ptrdiff_t STEP = SCAN_WIDTH_4;
constexpr std::ptrdiff_t READ_AHEAD = 2 * STEP;
constexpr std::size_t FLUSH_AT = STREAM_BLOCK + OUT_SLACK - 5 * STEP;

// What goes before a byte where the output changes, by whether a run is
// open before it (bit 1) and whether it is an LF (bit 0). Inside a run only
// a single-byte character stops the copy, and KANJI_OUT goes first, then
// the CR of a line end; outside one it is the first byte of a run, which
// gets KANJI_IN, or an LF, which gets its CR.
struct insertion {
    unsigned char bytes[2];
    unsigned char len;
    unsigned char run_after; // 1 when a run is open after the byte
};

constexpr std::array<insertion, 4> INSERTIONS = {{
    {{KANJI_IN, 0}, 1, 1},
    {{'\r', 0}, 1, 0},
    {{KANJI_OUT, 0}, 1, 0},
    {{KANJI_OUT, '\r'}, 2, 0},
}};

#if defined(__SSE2__)
// Unsigned bytes above c, as 0xFF.
inline __m128i above(__m128i x, unsigned char c) {
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    return _mm_cmpgt_epi8(_mm_xor_si128(x, flip), _mm_set1_epi8(static_cast<char>(c ^ 0x80)));
}

// Trail bytes (0x40..0x7E, 0x80..0xFC), as 0xFF.
inline __m128i trail_bytes(__m128i x) {
    const __m128i y = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - 0x40)));
    const __m128i in_range = _mm_cmplt_epi8(y, _mm_set1_epi8(static_cast<char>(-128 + 0xBD)));
    return _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)), in_range);
}

// Each byte as the trail byte of a pair, the JIS cell byte: s2 - 0x7E from
// 0x9F on, below it s2 - 0x1F, one less past 0x7E; 0 for no trail byte.
inline __m128i cell_bytes(__m128i x) {
    const __m128i even = above(x, 0x9E);
    const __m128i j2_odd = _mm_add_epi8(_mm_sub_epi8(x, _mm_set1_epi8(0x1F)), above(x, 0x7E));
    const __m128i j2_even = _mm_sub_epi8(x, _mm_set1_epi8(0x7E));
    return _mm_and_si128(_mm_or_si128(_mm_and_si128(even, j2_even), _mm_andnot_si128(even, j2_odd)),
                         trail_bytes(x));
}
#endif

// The 64 bytes at p as written inside and outside runs, without the shift
// codes and CRs: a byte whose bit is set in firsts is the first byte of a
// pair and becomes the JIS row byte, one set in trails becomes the JIS cell
// byte, every other byte stays as it is. Each byte is converted on its own,
// from itself and the byte after it, so the pairs of every alignment are
// converted at once. w[64] becomes the cell byte of a pair p[63], p[64].
void convert_window(const unsigned char* p, std::uint64_t firsts, std::uint64_t trails,
                    unsigned char* w) {
#if defined(__SSE2__)
    // w[49..64] as trail bytes, of which w[49..63] are written again below.
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(w + STEP - SCAN_WIDTH + 1),
        cell_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + STEP - SCAN_WIDTH + 1))));
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + SCAN_WIDTH * k));
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + SCAN_WIDTH * k + 1));
        // As a lead byte: 2 * (s1 - 0x81, less 0x40 more past 0x9F) + 0x21,
        // one more when the trail byte is 0x9F or above.
        const __m128i k1 = _mm_sub_epi8(_mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0x81))),
                                        _mm_and_si128(above(x, 0x9F), _mm_set1_epi8(0x40)));
        const __m128i j1 =
            _mm_and_si128(_mm_sub_epi8(_mm_add_epi8(_mm_add_epi8(k1, k1), _mm_set1_epi8(0x21)),
                                       above(next, 0x9E)),
                          trail_bytes(next));
        const __m128i j2 = cell_bytes(x);
        const unsigned shift = static_cast<unsigned>(SCAN_WIDTH) * k;
        byte_vec fb, tb;
        bytes_of_bits(static_cast<unsigned>(firsts >> shift),
                      static_cast<unsigned>(trails >> shift), fb, tb);
        const __m128i f = fb.v;
        const __m128i t = tb.v;
        const __m128i y = _mm_or_si128(_mm_or_si128(_mm_and_si128(f, j1), _mm_and_si128(t, j2)),
                                       _mm_andnot_si128(_mm_or_si128(f, t), x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + SCAN_WIDTH * k), y);
    }
#else
    for (unsigned i = 0; i < STEP; ++i) {
        w[i] = p[i];
        if ((trails >> i) & 1)
            w[i] = static_cast<unsigned char>(
                sjis_to_jis(static_cast<std::uint16_t>(p[i - 1] << 8 | p[i])) & 0xFF);
        if ((firsts >> i) & 1)
            w[i] = static_cast<unsigned char>(
                sjis_to_jis(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1])) >> 8);
    }
    w[STEP] = static_cast<unsigned char>(
        sjis_to_jis(static_cast<std::uint16_t>(p[STEP - 1] << 8 | p[STEP])) & 0xFF);
#endif
}

// One window of 64 bytes at p, which begins at a character: masks tell the
// lead bytes, which of them begin a pair (paired from the left, as the
// plain loop reads them) and so where runs open and close, and the LFs. The
// window is converted as a whole, and copied in bulk between the points
// where a shift code or a CR goes in. A pair that begins at the last byte
// is taken whole. Returns the number of bytes taken, 64 or 65.
unsigned put_window(const unsigned char* p, unsigned char*& o, bool& kanji_mode) {
    const byte_vec_4 x = load_bytes_4(p);
    const std::uint64_t leads = lead_bits(x);
    bool straddles = false;
    const std::uint64_t trails = taken_bits(leads, straddles);
    const std::uint64_t firsts = leads & ~trails;
    const std::uint64_t singles = ~(firsts | trails);
    const std::uint64_t after_pair = trails << 1 | (kanji_mode ? 1u : 0u);
    const std::uint64_t opens = firsts & ~after_pair;
    const std::uint64_t closes = singles & after_pair;
    const std::uint64_t lfs = eq_bits(x, '\n') & singles;
    unsigned char w[STEP + 80];
    convert_window(p, firsts, trails, w);
    std::uint64_t changed = opens | closes | lfs;
    unsigned char* out = o;
    unsigned run = kanji_mode ? 1 : 0;
    unsigned from = 0;
    while (changed != 0) {
        const unsigned i = static_cast<unsigned>(std::countr_zero(changed));
        changed &= changed - 1;
        std::memcpy(out, w + from, STEP);
        out += i - from;
        const insertion& r = INSERTIONS[run << 1 | ((lfs >> i) & 1)];
        std::memcpy(out, r.bytes, sizeof r.bytes);
        out += r.len;
        run = r.run_after;
        from = i;
    }
    const unsigned len = static_cast<unsigned>(STEP) + (straddles ? 1 : 0);
    std::memcpy(out, w + from, STEP + SCAN_WIDTH);
    o = out + (len - from);
    kanji_mode = straddles || (trails >> (STEP - 1)) != 0;
    return len;
}

} // namespace

// The same conversion, working on the stream buffers directly, in 64-byte
// windows (put_window) while at least 128 bytes of the block are left; a
// pair held over from the last block, and the last bytes of each block, go
// through the plain loop's steps. The output position lives in a local
// pointer (a byte store could alias out.len) and goes back to the stream
// before each flush. Output to a terminal goes byte by byte through the
// plain loop.
int brisel_filter_fast(in_stream& in, out_stream& out) {
    if (out.limit < STREAM_BLOCK) return brisel_filter(in, out);
    bool kanji_mode = false;
    bool byte_pending = false;
    std::uint16_t pair_code = 0;
    while (in.cur != in.end || in.refill()) {
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        if (byte_pending) brisel_step(kanji_mode, byte_pending, pair_code, *p++, out);
        unsigned char* o = out.buf + out.len;
        while (e - p >= READ_AHEAD) {
            o = out.flush_past(o, out.buf + FLUSH_AT);
            p += put_window(p, o, kanji_mode);
        }
        out.len = static_cast<std::size_t>(o - out.buf);
        for (; p != e; ++p)
            brisel_step(kanji_mode, byte_pending, pair_code, *p, out);
        in.cur = e;
    }
    return 0;
}
