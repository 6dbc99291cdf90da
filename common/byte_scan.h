// Sixteen bytes at a time: which bytes of a block are equal to a value or
// lie in a range, as a bit mask (bit i for byte i), and the Shift_JIS pairs
// of a block converted at once. SSE2 on x86-64, a plain loop elsewhere;
// both give the same results.
#ifndef BYTE_SCAN_H
#define BYTE_SCAN_H

#include "sjis_code.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::size_t SCAN_WIDTH = 16;

#if defined(__SSE2__)

struct byte_vec {
    __m128i v;
};

inline byte_vec load_bytes(const unsigned char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}

inline void store_bytes(unsigned char* p, byte_vec x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v);
}

inline unsigned eq_bits(byte_vec x, unsigned char c) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(x.v, _mm_set1_epi8(static_cast<char>(c)))));
}

// Bytes in lo..hi (hi - lo below 255): shifted so that lo becomes the
// smallest signed value, the range is one signed compare.
inline unsigned range_bits(byte_vec x, unsigned char lo, unsigned char hi) {
    const __m128i y = _mm_add_epi8(x.v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    const int bound = -128 + (hi - lo + 1);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(y, _mm_set1_epi8(static_cast<char>(bound)))));
}

#else

struct byte_vec {
    unsigned char b[SCAN_WIDTH];
};

inline byte_vec load_bytes(const unsigned char* p) {
    byte_vec x;
    std::memcpy(x.b, p, SCAN_WIDTH);
    return x;
}

inline void store_bytes(unsigned char* p, byte_vec x) {
    std::memcpy(p, x.b, SCAN_WIDTH);
}

inline unsigned eq_bits(byte_vec x, unsigned char c) {
    unsigned m = 0;
    for (std::size_t i = 0; i < SCAN_WIDTH; ++i)
        m |= static_cast<unsigned>(x.b[i] == c) << i;
    return m;
}

inline unsigned range_bits(byte_vec x, unsigned char lo, unsigned char hi) {
    unsigned m = 0;
    for (std::size_t i = 0; i < SCAN_WIDTH; ++i)
        m |= static_cast<unsigned>(x.b[i] >= lo && x.b[i] <= hi) << i;
    return m;
}

#endif

// How many bytes of a block come before the first one whose bit is set in
// mask: SCAN_WIDTH when no bit is set.
inline unsigned bytes_before(unsigned mask) {
    return static_cast<unsigned>(std::countr_zero(mask | 1u << SCAN_WIDTH));
}

// The Shift_JIS lead bytes 0x81..0x9F and 0xE0..0xFC.
inline unsigned lead_bits(byte_vec x) {
    return range_bits(x, 0x81, 0x9F) | range_bits(x, 0xE0, 0xFC);
}

// Eight Shift_JIS pairs at a time: each two-byte lane of x (lead byte
// first) whose first byte is a lead byte becomes the JIS code of the pair,
// row byte first, as sjis_to_jis gives it (0x00 0x00 for an invalid trail
// byte). What a lane with another first byte becomes is of no use.
inline byte_vec jis_of_pairs(byte_vec x) {
#if defined(__SSE2__)
    // Eight 16-bit lanes: lead byte low, trail byte high.
    const __m128i s1 = _mm_and_si128(x.v, _mm_set1_epi16(0xFF));
    const __m128i s2 = _mm_srli_epi16(x.v, 8);
    // k = s1 - 0x81, less 0x40 more for 0xE0..0xFC
    const __m128i k = _mm_sub_epi16(
        _mm_sub_epi16(s1, _mm_set1_epi16(0x81)),
        _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
    const __m128i even = _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x9E)); // trail 0x9F..0xFC
    const __m128i j1 =
        _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(k, k), _mm_set1_epi16(0x21)), even);
    const __m128i j2_odd = _mm_add_epi16(_mm_sub_epi16(s2, _mm_set1_epi16(0x1F)),
                                         _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x7E)));
    const __m128i j2_even = _mm_sub_epi16(s2, _mm_set1_epi16(0x7E));
    const __m128i j2 = _mm_or_si128(_mm_and_si128(even, j2_even), _mm_andnot_si128(even, j2_odd));
    const __m128i valid =
        _mm_andnot_si128(_mm_cmpeq_epi16(s2, _mm_set1_epi16(0x7F)),
                         _mm_and_si128(_mm_cmpgt_epi16(s2, _mm_set1_epi16(0x3F)),
                                       _mm_cmplt_epi16(s2, _mm_set1_epi16(0xFD))));
    return {_mm_and_si128(_mm_or_si128(j1, _mm_slli_epi16(j2, 8)), valid)};
#else
    byte_vec y;
    for (std::size_t i = 0; i < SCAN_WIDTH; i += 2) {
        const std::uint16_t jis = sjis_to_jis(static_cast<std::uint16_t>(x.b[i] << 8 | x.b[i + 1]));
        y.b[i] = static_cast<unsigned char>(jis >> 8);
        y.b[i + 1] = static_cast<unsigned char>(jis & 0xFF);
    }
    return y;
#endif
}

// Sixty-four bytes as four blocks of sixteen, for masks of 64 bits (bit i
// for byte i).
inline constexpr std::size_t SCAN_WIDTH_4 = 4 * SCAN_WIDTH;

struct byte_vec_4 {
    byte_vec v[4];
};

inline byte_vec_4 load_bytes_4(const unsigned char* p) {
    return {{load_bytes(p), load_bytes(p + SCAN_WIDTH), load_bytes(p + 2 * SCAN_WIDTH),
             load_bytes(p + 3 * SCAN_WIDTH)}};
}

inline std::uint64_t eq_bits(const byte_vec_4& x, unsigned char c) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 4; ++k)
        m |= std::uint64_t{eq_bits(x.v[k], c)} << (k * SCAN_WIDTH);
    return m;
}

inline std::uint64_t range_bits(const byte_vec_4& x, unsigned char lo, unsigned char hi) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 4; ++k)
        m |= std::uint64_t{range_bits(x.v[k], lo, hi)} << (k * SCAN_WIDTH);
    return m;
}

inline std::uint64_t lead_bits(const byte_vec_4& x) {
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 4; ++k)
        m |= std::uint64_t{lead_bits(x.v[k])} << (k * SCAN_WIDTH);
    return m;
}

// Pairing from the left over 64 bytes: a byte whose bit is set in starts (a
// lead byte, a backslash) takes the byte after it, unless it is itself
// taken by the byte before it. Returns the mask of the taken bytes. carry
// tells on entry whether the first byte is taken (by the last byte of the
// previous 64), and on return whether the byte after the last one is.
//
// Within a run of starts the first takes the second, the third the fourth,
// and so on: the byte after a start is taken when it lies an odd distance
// from the run's first byte. Adding their first bytes to the starts clears
// the runs that begin at an odd position (the carry ripples past their
// end) and leaves those that begin at an even one, so one sum tells every
// byte which parity to take, and its overflow is the carry.
inline std::uint64_t taken_bits(std::uint64_t starts, bool& carry) {
    constexpr std::uint64_t even = 0x5555555555555555u;
    const std::uint64_t first_taken = carry ? 1u : 0u;
    starts &= ~first_taken;
    const std::uint64_t follows = starts << 1 | first_taken;
    const std::uint64_t odd_run_firsts = starts & ~even & ~follows;
    const std::uint64_t sum = odd_run_firsts + starts;
    carry = sum < starts;
    return (even ^ sum << 1) & follows;
}

#if defined(__SSE2__)
// The low 16 bits of two masks as bytes: 0xFF in byte i of a_bytes where
// bit i of a is set, 0 where it is clear, and likewise for b.
inline void bytes_of_bits(unsigned a, unsigned b, byte_vec& a_bytes, byte_vec& b_bytes) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>((a & 0xFFFF) | b << 16));
    v = _mm_unpacklo_epi8(v, v);  // each byte twice
    v = _mm_unpacklo_epi16(v, v); // each byte four times
    const __m128i bit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
    const __m128i va = _mm_unpacklo_epi32(v, v);
    const __m128i vb = _mm_unpackhi_epi32(v, v);
    a_bytes = {_mm_cmpeq_epi8(_mm_and_si128(va, bit), bit)};
    b_bytes = {_mm_cmpeq_epi8(_mm_and_si128(vb, bit), bit)};
}
#endif

#endif
