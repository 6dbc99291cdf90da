#include "quendal.h"

#include "byte_scan.h"
#include "sjis_code.h"

#include <cstdint>
#include <cstring>

namespace {

// One byte through the state machine.
inline void quendal_step(bool& kanji_mode, bool& byte_pending, std::uint16_t& pair_code,
                         unsigned char c, out_stream& out) {
    if (c == KANJI_IN) {
        kanji_mode = true;
    } else if (c == KANJI_OUT) {
        kanji_mode = false;
    } else if (!kanji_mode) {
        out.put(c);
    } else if (!byte_pending) {
        byte_pending = true;
        pair_code = static_cast<std::uint16_t>(c << 8);
    } else {
        byte_pending = false;
        pair_code |= c;
        // A byte outside 0x21..0x7E gives 0, written as 0x00 0x00.
        const std::uint16_t sjis = jis_to_sjis(pair_code);
        out.put(static_cast<unsigned char>(sjis >> 8));
        out.put(static_cast<unsigned char>(sjis & 0xFF));
    }
}

} // namespace

// Inside a kanji run every two data bytes are a JIS code and become its
// Shift_JIS pair; outside one every data byte is copied. The shift codes
// are never written and never half of a pair.
//
// The two flags are independent: a shift code changes kanji_mode alone, so
// a first byte held when a run closes stays held through the single-byte
// characters after it and is completed by the first data byte of a later
// run. A byte still held at the end of the input is dropped.
int quendal_filter(in_stream& in, out_stream& out) {
    bool kanji_mode = false;   // the last shift code read was KANJI_IN
    bool byte_pending = false; // a first byte is held in pair_code
    std::uint16_t pair_code = 0;
    for (int c; (c = in.get()) >= 0;)
        quendal_step(kanji_mode, byte_pending, pair_code, static_cast<unsigned char>(c), out);
    return 0;
}

namespace {

// The bytes of one block as written inside a run (run 1): each of the
// eight JIS codes becomes its Shift_JIS code (0x00 0x00 for a code with a
// byte outside 0x21..0x7E). Outside a run (run 0): the bytes unchanged.
byte_vec block_output(byte_vec x, unsigned run) {
#if defined(__SSE2__)
    // Eight 16-bit lanes: first byte low, second byte high.
    const __m128i j1 = _mm_and_si128(x.v, _mm_set1_epi16(0xFF));
    const __m128i j2 = _mm_srli_epi16(x.v, 8);
    // s1 = (j1 - 1) / 2 + 0x71, 0x40 more for rows past 0x5E
    const __m128i s1 = _mm_add_epi16(
        _mm_add_epi16(_mm_srli_epi16(_mm_sub_epi16(j1, _mm_set1_epi16(1)), 1),
                      _mm_set1_epi16(0x71)),
        _mm_and_si128(_mm_cmpgt_epi16(j1, _mm_set1_epi16(0x5E)), _mm_set1_epi16(0x40)));
    // s2 = j2 + 0x7E on an even row; on an odd one j2 + 0x1F, one more past 0x5F
    const __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(j1, _mm_set1_epi16(1)), _mm_set1_epi16(1));
    const __m128i odd_step =
        _mm_sub_epi16(_mm_set1_epi16(0x1F - 0x7E), _mm_cmpgt_epi16(j2, _mm_set1_epi16(0x5F)));
    const __m128i s2 =
        _mm_add_epi16(_mm_add_epi16(j2, _mm_set1_epi16(0x7E)), _mm_and_si128(odd, odd_step));
    // Both bytes in 0x21..0x7E: shifted so that 0x21 is the smallest signed byte.
    const __m128i in_range = _mm_cmplt_epi8(_mm_add_epi8(x.v, _mm_set1_epi8(0x80 - 0x21)),
                                            _mm_set1_epi8(static_cast<char>(-128 + 94)));
    const __m128i valid = _mm_cmpeq_epi16(in_range, _mm_set1_epi16(-1));
    const __m128i sjis = _mm_and_si128(_mm_or_si128(s1, _mm_slli_epi16(s2, 8)), valid);
    // Both are computed and one is kept: a branch here would follow the
    // runs, and they change too often to be predicted.
    const __m128i keep = _mm_set1_epi8(static_cast<char>(-static_cast<int>(run)));
    return {_mm_or_si128(_mm_and_si128(keep, sjis), _mm_andnot_si128(keep, x.v))};
#else
    if (run == 0) return x;
    byte_vec y;
    for (unsigned i = 0; i < SCAN_WIDTH / 2; ++i) {
        const std::uint16_t sjis =
            jis_to_sjis(static_cast<std::uint16_t>(x.b[2 * i] << 8 | x.b[2 * i + 1]));
        y.b[2 * i] = static_cast<unsigned char>(sjis >> 8);
        y.b[2 * i + 1] = static_cast<unsigned char>(sjis & 0xFF);
    }
    return y;
#endif
}

} // namespace

// The same conversion, working on the stream buffers directly. One step
// takes the sixteen bytes at p: the data bytes up to the first shift code
// (outside a run: the first shift code or LF) are copied or converted as a
// block, and the byte that stops them is taken too. Nothing in a step
// branches on the bytes, since runs change every few bytes; only a run of
// an odd length, a byte held over a shift code and the last bytes of a
// block go through the rules of the plain loop one byte at a time. The
// output position lives in a local pointer (a byte store could alias
// out.len) and goes back to the stream before each flush. Output to a
// terminal goes byte by byte through the plain loop.
int quendal_filter_fast(in_stream& in, out_stream& out) {
    if (out.limit < STREAM_BLOCK) return quendal_filter(in, out);
    bool kanji_mode = false;
    bool byte_pending = false;
    std::uint16_t pair_code = 0;
    unsigned char* o = out.buf + out.len;
    unsigned char* const o_full = out.buf + STREAM_BLOCK;
    while (in.cur != in.end || in.refill()) {
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        // Each step hands over at most 18 bytes, which the slack of the
        // output buffer takes.
        while (p != e) {
            o = out.flush_past(o, o_full);
            if (e - p >= static_cast<std::ptrdiff_t>(SCAN_WIDTH)) {
                // In bit arithmetic, which the compiler keeps free of branches.
                const unsigned run = kanji_mode; // 1 inside a run
                const byte_vec x = load_bytes(p);
                const unsigned ins = eq_bits(x, KANJI_IN);
                const unsigned shifts = range_bits(x, KANJI_IN, KANJI_OUT);
                const unsigned lfs = eq_bits(x, '\n') & (run - 1);
                const unsigned stop = shifts | lfs;
                const unsigned n = bytes_before(stop);
                if ((run & (n | static_cast<unsigned>(byte_pending))) == 0) {
                    store_bytes(o, block_output(x, run));
                    o[n] = '\r';
                    o[n + 1] = '\n';
                    o += n + 2 * ((lfs >> n) & 1);
                    // Past the byte that stopped the block, if one did.
                    p += bytes_before(stop << 1);
                    kanji_mode = (((ins >> n) | (run & ~(shifts >> n))) & 1) != 0;
                    continue;
                }
            }
            // One byte by the rules of the plain loop.
            out.len = static_cast<std::size_t>(o - out.buf);
            quendal_step(kanji_mode, byte_pending, pair_code, *p++, out);
            o = out.buf + out.len;
        }
        in.cur = e;
    }
    out.len = static_cast<std::size_t>(o - out.buf);
    return 0;
}
