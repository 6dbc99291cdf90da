#include "varnhold.h"

#include "byte_scan.h"
#include "sjis_code.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// "0x" and two upper-case hexadecimal digits.
void put_byte_constant(out_stream& out, unsigned b) {
    out.put('0');
    out.put('x');
    out.put(static_cast<unsigned char>(HEX_DIGITS[(b >> 4) & 0xF]));
    out.put(static_cast<unsigned char>(HEX_DIGITS[b & 0xF]));
}

} // namespace

// Each double-byte character becomes its JIS code as two byte constants,
// row byte first, "0xRR,0xCC". Double quotes are dropped and switch the
// quoted state, in which a comma follows each converted character unless the
// next byte of the chunk closes the string. The state belongs to the whole
// input: a line end or a chunk boundary changes none of it.
int varnhold_filter(in_stream& in, out_stream& out) {
    bool in_quotes = false;    // an odd number of double quotes read so far
    bool byte_pending = false; // a lead byte is held in pair_code
    std::uint16_t pair_code = 0;
    unsigned char line[LINE_BUFFER];
    // A chunk ends after an LF or after LINE_BUFFER - 1 bytes; its length,
    // not a terminator, ends the scan, so a 0x00 is an ordinary byte.
    for (std::size_t len; (len = in_read_chunk(in, line, LINE_BUFFER - 1)) > 0;) {
        for (std::size_t i = 0; i < len; ++i) {
            const unsigned char c = line[i];
            if (c == '\n') {
                out.put('\n');
            } else if (c == '"') {
                in_quotes = !in_quotes;
            } else if (byte_pending) {
                // Whatever the byte is, it completes the pair.
                pair_code |= c;
                const std::uint16_t jis = sjis_to_jis(pair_code);
                put_byte_constant(out, jis >> 8);
                out.put(',');
                put_byte_constant(out, jis & 0xFF);
                // The look-ahead sees this chunk only: a trail byte that ends
                // the chunk is followed by a comma.
                if (in_quotes && (i + 1 == len || line[i + 1] != '"')) out.put(',');
                byte_pending = false;
            } else if (is_sjis_lead(c)) {
                byte_pending = true;
                pair_code = static_cast<std::uint16_t>(c << 8);
            } else {
                out.put(c);
            }
        }
    }
    return 0;
}

namespace {

// The four hexadecimal digits of a JIS code, that of bits 15..12 in the low
// byte and that of bits 3..0 in the high byte.
std::uint32_t code_digits(std::uint16_t jis) {
    std::uint32_t digits = 0;
    for (unsigned d = 0; d < 4; ++d)
        digits |= std::uint32_t{static_cast<unsigned char>(HEX_DIGITS[(jis >> (12 - 4 * d)) & 0xF])}
                  << (8 * d);
    return digits;
}

// The hexadecimal digits of the JIS codes of the eight pairs at p[0..15]:
// digits[i] holds those of pair i as code_digits gives them (0000 for a
// pair with an invalid trail byte). Only pairs whose first bytes are lead
// bytes count; the digits of the others are of no use.
void pair_digits(const unsigned char* p, std::uint32_t* digits) {
#if defined(__SSE2__)
    // The JIS codes in memory order, row byte first.
    const __m128i jis = jis_of_pairs(load_bytes(p)).v;
    // Each nibble to its digit: '0' + v, 7 more for A..F.
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(jis, 4), nibble);
    const __m128i low = _mm_and_si128(jis, nibble);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i letter = _mm_set1_epi8('A' - '0' - 10);
    const __m128i high_digit =
        _mm_add_epi8(_mm_add_epi8(high, zero), _mm_and_si128(_mm_cmpgt_epi8(high, nine), letter));
    const __m128i low_digit =
        _mm_add_epi8(_mm_add_epi8(low, zero), _mm_and_si128(_mm_cmpgt_epi8(low, nine), letter));
    // Four digits a pair, in the order they are written; x86 is little-endian.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digits), _mm_unpacklo_epi8(high_digit, low_digit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + 4),
                     _mm_unpackhi_epi8(high_digit, low_digit));
#else
    for (unsigned i = 0; i < SCAN_WIDTH / 2; ++i) {
        const std::uint16_t jis =
            sjis_to_jis(static_cast<std::uint16_t>(p[2 * i] << 8 | p[2 * i + 1]));
        digits[i] = code_digits(jis);
    }
#endif
}

// The hex pair "0xRR,0xCC" of the four digits, and a comma after it: ten
// bytes at o, of which the caller keeps nine or ten.
void put_hex_pair(unsigned char* o, std::uint32_t digits) {
    const std::uint64_t text = std::uint64_t{'0'} | std::uint64_t{'x'} << 8 |
                               std::uint64_t{digits & 0xFFFF} << 16 | std::uint64_t{','} << 32 |
                               std::uint64_t{'0'} << 40 | std::uint64_t{'x'} << 48 |
                               std::uint64_t{(digits >> 16) & 0xFF} << 56;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(o, &text, 8);
    } else {
        for (unsigned i = 0; i < 8; ++i)
            o[i] = static_cast<unsigned char>(text >> (8 * i));
    }
    o[8] = static_cast<unsigned char>(digits >> 24);
    o[9] = ',';
}

// A chunk ends after byte pos of a line (counted from 0) when pos + 1 is a
// multiple of the chunk's largest size.
bool ends_chunk(std::size_t pos) {
    return (pos + 1) % (LINE_BUFFER - 1) == 0;
}

} // namespace

// The same output, working on the stream buffer directly instead of the line
// buffer: single-byte characters are copied sixteen at a time up to the next
// lead byte, double quote or LF, and a run of pairs is converted eight pairs
// at a time, their digits all at once. The chunks are not read but counted:
// a chunk boundary shows only when a quoted pair is followed by a double
// quote, and only then is the place of the pair in its line looked at. The
// look-ahead past the last byte of a block waits for the next block. The
// output position lives in a local pointer (a byte store could alias
// out.len) and goes back to the stream before each flush. Output to a
// terminal goes byte by byte through the plain loop.
int varnhold_filter_fast(in_stream& in, out_stream& out) {
    if (out.limit < STREAM_BLOCK) return varnhold_filter(in, out);
    bool in_quotes = false;
    bool byte_pending = false;
    std::uint16_t pair_code = 0;
    bool comma_waits = false;  // a quoted pair ended the last block, inside its chunk
    std::size_t line_done = 0; // bytes of the current line in earlier blocks
    unsigned char* o = out.buf + out.len;
    // A step hands over at most 15 + 8 * 10 bytes, and a waiting comma may
    // follow them: flushing this much early leaves them room in the slack of
    // the output buffer.
    constexpr std::size_t early = 48;
    static_assert(SCAN_WIDTH - 1 + SCAN_WIDTH / 2 * 10 + 1 <= early + OUT_SLACK);
    unsigned char* const o_full = out.buf + STREAM_BLOCK - early;
    while (in.cur != in.end || in.refill()) {
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        const unsigned char* line_begin = p; // byte line_done of the current line
        if (comma_waits) {
            if (*p != '"') *o++ = ',';
            comma_waits = false;
        }
        while (p != e) {
            o = out.flush_past(o, o_full);
            // With a byte to spare past the block for the look-ahead.
            if (!byte_pending && e - p > static_cast<std::ptrdiff_t>(SCAN_WIDTH)) {
                const byte_vec x = load_bytes(p);
                const unsigned stop = lead_bits(x) | eq_bits(x, '"') | eq_bits(x, '\n');
                std::memcpy(o, p, SCAN_WIDTH);
                const unsigned n = bytes_before(stop);
                o += n;
                p += n;
                if (n == SCAN_WIDTH) continue;
                if (e - p > static_cast<std::ptrdiff_t>(SCAN_WIDTH) && is_sjis_lead(*p)) {
                    // The pairs from p on, up to the first lead byte that is
                    // missing or followed by a double quote or an LF.
                    const byte_vec y = load_bytes(p);
                    const unsigned ends = eq_bits(y, '"') | eq_bits(y, '\n');
                    const unsigned whole = lead_bits(y) & ~(ends >> 1) & 0x5555u;
                    const unsigned pairs = bytes_before(~whole & 0x5555u) / 2;
                    if (pairs > 0) {
                        std::uint32_t digits[SCAN_WIDTH / 2];
                        pair_digits(p, digits);
                        const unsigned step = in_quotes ? 10 : 9;
                        for (unsigned i = 0; i < pairs; ++i) {
                            put_hex_pair(o, digits[i]);
                            o += step;
                        }
                        p += 2 * pairs;
                        // Every pair but the last is followed by a lead byte.
                        if (in_quotes && *p == '"' &&
                            !ends_chunk(line_done + static_cast<std::size_t>(p - 1 - line_begin)))
                            --o;
                        continue;
                    }
                }
            }
            // One byte by the rules of the plain loop.
            const unsigned char c = *p++;
            if (c == '\n') {
                *o++ = '\r';
                *o++ = '\n';
                line_begin = p;
                line_done = 0;
            } else if (c == '"') {
                in_quotes = !in_quotes;
            } else if (byte_pending) {
                pair_code |= c;
                const std::uint16_t jis = sjis_to_jis(pair_code);
                put_hex_pair(o, code_digits(jis));
                o += 9;
                if (in_quotes) {
                    // The comma looks at the next byte of the chunk; a trail
                    // byte that ends its chunk has none, and gets the comma.
                    const bool last_of_chunk =
                        ends_chunk(line_done + static_cast<std::size_t>(p - 1 - line_begin));
                    if (!last_of_chunk && p == e)
                        comma_waits = true;
                    else if (last_of_chunk || *p != '"')
                        *o++ = ',';
                }
                byte_pending = false;
            } else if (is_sjis_lead(c)) {
                byte_pending = true;
                pair_code = static_cast<std::uint16_t>(c << 8);
            } else {
                *o++ = c;
            }
        }
        line_done += static_cast<std::size_t>(e - line_begin);
        in.cur = e;
    }
    // The input ended: so did the chunk of a waiting look-ahead.
    if (comma_waits) *o++ = ',';
    out.len = static_cast<std::size_t>(o - out.buf);
    return 0;
}
