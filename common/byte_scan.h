// Sixteen bytes at a time: which bytes of a block are equal to a value or
// lie in a range, as a bit mask (bit i for byte i). SSE2 on x86-64, a plain
// loop elsewhere; both give the same masks.
#ifndef BYTE_SCAN_H
#define BYTE_SCAN_H

#include <cstddef>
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

// The Shift_JIS lead bytes 0x81..0x9F and 0xE0..0xFC.
inline unsigned lead_bits(byte_vec x) {
    return range_bits(x, 0x81, 0x9F) | range_bits(x, 0xE0, 0xFC);
}

#endif
