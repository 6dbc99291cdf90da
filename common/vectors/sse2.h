// The SSE2 level of the vector layer.
#ifndef VECTORS_SSE2_H
#define VECTORS_SSE2_H

#include "bits.h"
#include "scalar.h"
#include "swar.h"
#include "x86.h"

#if defined(BYTE_VECTORS_X86)

#include <bit>
#include <cstdint>
#include <immintrin.h>

// SSE2: four blocks of 16 bytes.
struct sse2_vectors {
    static constexpr vector_level level = vector_level::sse2;
    static constexpr bool FAST_SHUFFLE = false;

    SSE2_TARGET static __m128i load(const unsigned char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    SSE2_TARGET static std::uint64_t bits(__m128i a, __m128i b, __m128i c, __m128i d) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
               static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
    }
    SSE2_TARGET static __m128i eq16(__m128i x, unsigned char c) {
        return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c)));
    }
    // Bytes in lo..hi (hi - lo below 255): shifted so that lo becomes the
    // smallest signed value, the range is one signed compare.
    SSE2_TARGET static __m128i range16(__m128i x, unsigned char lo, unsigned char hi) {
        const __m128i y = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
        return _mm_cmplt_epi8(y, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))));
    }
    // Unsigned bytes above c.
    SSE2_TARGET static __m128i above16(__m128i x, unsigned char c) {
        const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
        return _mm_cmpgt_epi8(_mm_xor_si128(x, flip), _mm_set1_epi8(static_cast<char>(c ^ 0x80)));
    }
    SSE2_TARGET static __m128i leads16(__m128i x) {
        return range16(_mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(LEAD_FLIP))),
                       FLIPPED_LEAD_LOW, FLIPPED_LEAD_HIGH);
    }
    SSE2_TARGET static __m128i trails16(__m128i x) {
        return _mm_or_si128(range16(x, 0x40, 0x7E), range16(x, 0x80, 0xFC));
    }
    // Each byte as the trail byte of a pair: its JIS cell byte.
    SSE2_TARGET static __m128i cell16(__m128i x) {
        const __m128i even = above16(x, 0x9E);
        const __m128i j2_odd = _mm_add_epi8(_mm_sub_epi8(x, _mm_set1_epi8(0x1F)), above16(x, 0x7E));
        const __m128i j2_even = _mm_sub_epi8(x, _mm_set1_epi8(0x7E));
        return _mm_and_si128(
            _mm_or_si128(_mm_and_si128(even, j2_even), _mm_andnot_si128(even, j2_odd)),
            trails16(x));
    }
    // Each byte as the lead byte of a pair with the byte after it: the row byte.
    SSE2_TARGET static __m128i row16(__m128i x, __m128i next) {
        const __m128i k = _mm_sub_epi8(_mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0x81))),
                                       _mm_and_si128(above16(x, 0x9F), _mm_set1_epi8(0x40)));
        return _mm_and_si128(_mm_sub_epi8(_mm_add_epi8(_mm_add_epi8(k, k), _mm_set1_epi8(0x21)),
                                          above16(next, 0x9E)),
                             trails16(next));
    }
    // The low 16 bits of a mask as bytes, 0xFF where a bit is set.
    SSE2_TARGET static __m128i bytes_of_bits(unsigned m) {
        __m128i v = _mm_cvtsi32_si128(static_cast<int>(m & 0xFFFF));
        v = _mm_unpacklo_epi8(v, v);  // each byte twice
        v = _mm_unpacklo_epi16(v, v); // each byte four times
        v = _mm_unpacklo_epi32(v, v); // each byte eight times
        const __m128i bit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        return _mm_cmpeq_epi8(_mm_and_si128(v, bit), bit);
    }
    // Eight JIS codes, first byte first, as Shift_JIS pairs.
    SSE2_TARGET static __m128i sjis16(__m128i x) {
        // Eight 16-bit lanes: first byte low, second byte high.
        const __m128i j1 = _mm_and_si128(x, _mm_set1_epi16(0xFF));
        const __m128i j2 = _mm_srli_epi16(x, 8);
        // s1 = (j1 - 1) / 2 + 0x71, 0x40 more for rows past 0x5E
        const __m128i s1 = _mm_add_epi16(
            _mm_add_epi16(_mm_srli_epi16(_mm_sub_epi16(j1, _mm_set1_epi16(1)), 1),
                          _mm_set1_epi16(0x71)),
            _mm_and_si128(_mm_cmpgt_epi16(j1, _mm_set1_epi16(0x5E)), _mm_set1_epi16(0x40)));
        // s2 = j2 + 0x7E on an even row; on an odd one j2 + 0x1F, one more past 0x5F
        const __m128i odd =
            _mm_cmpeq_epi16(_mm_and_si128(j1, _mm_set1_epi16(1)), _mm_set1_epi16(1));
        const __m128i odd_step =
            _mm_sub_epi16(_mm_set1_epi16(0x1F - 0x7E), _mm_cmpgt_epi16(j2, _mm_set1_epi16(0x5F)));
        const __m128i s2 =
            _mm_add_epi16(_mm_add_epi16(j2, _mm_set1_epi16(0x7E)), _mm_and_si128(odd, odd_step));
        const __m128i valid = _mm_cmpeq_epi16(range16(x, 0x21, 0x7E), _mm_set1_epi16(-1));
        return _mm_and_si128(_mm_or_si128(s1, _mm_slli_epi16(s2, 8)), valid);
    }

    SSE2_TARGET static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        return bits(eq16(load(p), c), eq16(load(p + 16), c), eq16(load(p + 32), c),
                    eq16(load(p + 48), c));
    }
    SSE2_TARGET static std::uint64_t in_range(const unsigned char* p, unsigned char lo,
                                              unsigned char hi) {
        return bits(range16(load(p), lo, hi), range16(load(p + 16), lo, hi),
                    range16(load(p + 32), lo, hi), range16(load(p + 48), lo, hi));
    }
    SSE2_TARGET static std::uint64_t sjis_leads(const unsigned char* p) {
        return bits(leads16(load(p)), leads16(load(p + 16)), leads16(load(p + 32)),
                    leads16(load(p + 48)));
    }
    SSE2_TARGET static std::uint64_t sjis_trails(const unsigned char* p) {
        return bits(trails16(load(p)), trails16(load(p + 16)), trails16(load(p + 32)),
                    trails16(load(p + 48)));
    }
    SSE2_TARGET static void jis_bytes(const unsigned char* p, std::uint64_t firsts,
                                      std::uint64_t seconds, unsigned char* w) {
        for (unsigned k = 0; k < WINDOW; k += 16) {
            const __m128i x = load(p + k);
            const __m128i f = bytes_of_bits(static_cast<unsigned>(firsts >> k));
            const __m128i t = bytes_of_bits(static_cast<unsigned>(seconds >> k));
            const __m128i y = _mm_or_si128(_mm_or_si128(_mm_and_si128(f, row16(x, load(p + k + 1))),
                                                        _mm_and_si128(t, cell16(x))),
                                           _mm_andnot_si128(_mm_or_si128(f, t), x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), y);
        }
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }
    SSE2_TARGET static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        for (unsigned k = 0; k < WINDOW; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), sjis16(load(p + k)));
    }
    // No single-step form at this level: the plain routines.
    static constexpr auto insert_bytes = scalar_vectors::insert_bytes;
    static constexpr auto compress_bytes = scalar_vectors::compress_bytes;
    static constexpr auto sjis_bytes = scalar_vectors::sjis_bytes;
    static constexpr auto hex_pairs = swar_vectors::hex_pairs;
    static constexpr auto copy_from = scalar_vectors::copy_from;
    static constexpr auto prefix_xor = scalar_vectors::prefix_xor;
    // varnhold: jis_bytes with the checks of the pairs' reports.
    static constexpr auto jis_bytes_checked = jis_bytes_checked_by_masks<sse2_vectors>;
    // varnhold: a window's text at once (its kernel uses it where FAST_SHUFFLE).
    static constexpr auto pair_text = scalar_vectors::pair_text;

    // brisel's windows of valid pairs: whether it takes them in one way at
    // this level (measured faster than the general one), and that way's
    // routines.
    static constexpr bool VALID_PAIR_WINDOWS = false;
    static constexpr auto sjis_marks = sjis_marks_by_compares<sse2_vectors>;
    static constexpr auto jis_valid_bytes = jis_bytes;
    // quendal's windows that begin with the second byte of a code.
    static constexpr auto sjis_bytes_after = scalar_vectors::sjis_bytes_after;
};

#endif

#endif
