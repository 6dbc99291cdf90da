// The AVX2 level of the vector layer.
#ifndef VECTORS_AVX2_H
#define VECTORS_AVX2_H

#include "bits.h"
#include "scalar.h"
#include "swar.h"
#include "x86.h"

#if defined(BYTE_VECTORS_X86)

#include <bit>
#include <cstdint>
#include <immintrin.h>

// AVX2: two blocks of 32 bytes.
struct avx2_vectors {
    static constexpr vector_level level = vector_level::avx2;
    static constexpr bool FAST_SHUFFLE = false;

    AVX2_TARGET static __m256i load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    // Bit i of the result is byte i of the window. Each movemask comes back as an int, so it
    // passes through uint32_t first: with byte 31 set the int is negative, and widening it
    // directly would fill bits 32..63 with ones.
    AVX2_TARGET static std::uint64_t bits(__m256i lo, __m256i hi) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi)))
                   << 32;
    }
    // The load is an aligned one, so each row of BYTE_SPLATS must begin on a 32-byte boundary.
    AVX2_TARGET static __m256i set1(unsigned char c) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(BYTE_SPLATS.v[c]));
    }
    // AVX2 compares bytes as signed, so the unsigned test goes through min: x - lo wraps for bytes
    // below lo, and y <= hi - lo holds where min leaves y as it is. For 0x40..0x7E, 0x3F becomes
    // 0xFF, above 0x3E, and fails. Needs lo <= hi.
    AVX2_TARGET static __m256i range32(__m256i x, unsigned char lo, unsigned char hi) {
        const __m256i y = _mm256_sub_epi8(x, set1(lo));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(y, set1(static_cast<unsigned char>(hi - lo))), y);
    }
    // Unsigned x > c, as 0xFF or 0 in each byte. The callers also use the 0xFF as -1: adding the
    // mask takes one off, subtracting it adds one.
    AVX2_TARGET static __m256i above32(__m256i x, unsigned char c) {
        return _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, set1(c)), set1(c)),
                                _mm256_set1_epi8(-1));
    }
    AVX2_TARGET static __m256i leads32(__m256i x) {
        return range32(_mm256_xor_si256(x, set1(LEAD_FLIP)), FLIPPED_LEAD_LOW, FLIPPED_LEAD_HIGH);
    }
    // Two ranges, since 0x7F lies between them and is no trail byte.
    AVX2_TARGET static __m256i trails32(__m256i x) {
        return _mm256_or_si256(range32(x, 0x40, 0x7E), range32(x, 0x80, 0xFC));
    }
    // The cell byte of each byte taken as a trail byte, 0 where it is not one. 0x7E gives 0x5F,
    // 0x80 gives 0x60 (one less for the gap at 0x7F), and 0x9F starts the even row at 0x21.
    AVX2_TARGET static __m256i cell32(__m256i x) {
        const __m256i even = above32(x, 0x9E);
        const __m256i j2_odd = _mm256_add_epi8(_mm256_sub_epi8(x, set1(0x1F)), above32(x, 0x7E));
        const __m256i j2_even = _mm256_sub_epi8(x, set1(0x7E));
        return _mm256_and_si256(_mm256_blendv_epi8(j2_odd, j2_even, even), trails32(x));
    }
    // The row byte of each byte of x taken as a lead byte, with next holding the byte after each.
    // 0x88 before 0x9F: k = 7, 2 * 7 + 0x21 = 0x2F, one more for the even row, 0x30. A next byte
    // that is no trail gives 0; x itself is not checked, so the caller must pick the leads.
    AVX2_TARGET static __m256i row32(__m256i x, __m256i next) {
        const __m256i k = _mm256_sub_epi8(_mm256_sub_epi8(x, set1(0x81)),
                                          _mm256_and_si256(above32(x, 0x9F), set1(0x40)));
        return _mm256_and_si256(_mm256_sub_epi8(_mm256_add_epi8(_mm256_add_epi8(k, k), set1(0x21)),
                                                above32(next, 0x9E)),
                                trails32(next));
    }
    // The low 32 bits of a mask as bytes, 0xFF where a bit is set.
    AVX2_TARGET static __m256i bytes_of_bits(std::uint32_t m) {
        // The shuffle cannot cross its 128-bit halves, so the whole mask is repeated in every
        // 32-bit lane and the upper half finds bytes 2 and 3 in its own.
        const __m256i spread =
            _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)),
                                _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        // Byte j of each eight tests bit j. With m = 0x200, bytes 8..15 all hold 0x02 and byte 9
        // alone matches.
        const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
    }
    // Sixteen JIS codes to Shift_JIS, one in each 16-bit lane. The first byte of a code in memory
    // is the low byte of its lane, so j1 is the low half and s1 goes back there.
    AVX2_TARGET static __m256i sjis32(__m256i x) {
        const __m256i j1 = _mm256_and_si256(x, _mm256_set1_epi16(0xFF));
        const __m256i j2 = _mm256_srli_epi16(x, 8);
        const __m256i s1 = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_srli_epi16(_mm256_sub_epi16(j1, _mm256_set1_epi16(1)), 1),
                             _mm256_set1_epi16(0x71)),
            _mm256_and_si256(_mm256_cmpgt_epi16(j1, _mm256_set1_epi16(0x5E)),
                             _mm256_set1_epi16(0x40)));
        const __m256i odd =
            _mm256_cmpeq_epi16(_mm256_and_si256(j1, _mm256_set1_epi16(1)), _mm256_set1_epi16(1));
        // Turns the 0x7E added for an even row into 0x1F for an odd one, one more past 0x5F: j2 =
        // 0x60 gives 0xDE - 0x5E = 0x80.
        const __m256i odd_step = _mm256_sub_epi16(_mm256_set1_epi16(0x1F - 0x7E),
                                                  _mm256_cmpgt_epi16(j2, _mm256_set1_epi16(0x5F)));
        const __m256i s2 = _mm256_add_epi16(_mm256_add_epi16(j2, _mm256_set1_epi16(0x7E)),
                                            _mm256_and_si256(odd, odd_step));
        // A lane counts when both of its bytes are in range; otherwise the whole code becomes 0,
        // which also clears what the arithmetic made of bad bytes.
        const __m256i valid = _mm256_cmpeq_epi16(range32(x, 0x21, 0x7E), _mm256_set1_epi16(-1));
        return _mm256_and_si256(_mm256_or_si256(s1, _mm256_slli_epi16(s2, 8)), valid);
    }

    AVX2_TARGET static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        return bits(_mm256_cmpeq_epi8(load(p), set1(c)), _mm256_cmpeq_epi8(load(p + 32), set1(c)));
    }
    AVX2_TARGET static std::uint64_t in_range(const unsigned char* p, unsigned char lo,
                                              unsigned char hi) {
        return bits(range32(load(p), lo, hi), range32(load(p + 32), lo, hi));
    }
    AVX2_TARGET static std::uint64_t sjis_leads(const unsigned char* p) {
        return bits(leads32(load(p)), leads32(load(p + 32)));
    }
    AVX2_TARGET static std::uint64_t sjis_trails(const unsigned char* p) {
        return bits(trails32(load(p)), trails32(load(p + 32)));
    }
    AVX2_TARGET static void jis_bytes(const unsigned char* p, std::uint64_t firsts,
                                      std::uint64_t seconds, unsigned char* w) {
        for (unsigned k = 0; k < WINDOW; k += 32) {
            const __m256i x = load(p + k);
            const __m256i f = bytes_of_bits(static_cast<std::uint32_t>(firsts >> k));
            const __m256i t = bytes_of_bits(static_cast<std::uint32_t>(seconds >> k));
            __m256i y = _mm256_blendv_epi8(x, cell32(x), t);
            // The load a byte on reads up to p[64], so 65 bytes must be readable at p. Blended
            // last, the row byte wins where both masks have a bit.
            y = _mm256_blendv_epi8(y, row32(x, load(p + k + 1)), f);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + k), y);
        }
        // A code that starts at byte 63 has its second byte here, past the vectors. It is written
        // whatever the masks say, so w needs room for 65 bytes.
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }
    // Codes must start at even offsets from p; none then straddles the two loads.
    AVX2_TARGET static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), sjis32(load(p)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32), sjis32(load(p + 32)));
    }
    // No single-step form at this level: the plain routines.
    static constexpr auto insert_bytes = scalar_vectors::insert_bytes;
    static constexpr auto compress_bytes = scalar_vectors::compress_bytes;
    static constexpr auto sjis_bytes = scalar_vectors::sjis_bytes;
    static constexpr auto hex_pairs = swar_vectors::hex_pairs;
    static constexpr auto copy_from = scalar_vectors::copy_from;
    // A carry-less multiply by all ones: bit i is the xor of bits 0..i.
    AVX2_TARGET static std::uint64_t prefix_xor(std::uint64_t m) {
        // Bits 2 and 5 set (0x24) give bits 2..4 (0x1C): a mark that opens a run and one that
        // closes it become the run, without the closing mark. The AVX-512 level uses this same
        // routine.
        const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(m));
        return static_cast<std::uint64_t>(
            _mm_cvtsi128_si64(_mm_clmulepi64_si128(x, _mm_set1_epi8(-1), 0)));
    }
    // varnhold: jis_bytes with the checks of the pairs' reports.
    static constexpr auto jis_bytes_checked = jis_bytes_checked_by_masks<avx2_vectors>;
    // varnhold: a window's text at once (its kernel uses it where FAST_SHUFFLE).
    static constexpr auto pair_text = scalar_vectors::pair_text;

    // brisel's windows of valid pairs: whether it takes them in one way at
    // this level (measured faster than the general one), and that way's
    // routines.
    static constexpr bool VALID_PAIR_WINDOWS = true;
    AVX2_TARGET static void sjis_marks(const unsigned char* p, sjis_window_marks& m) {
        sjis_marks_by_compares<avx2_vectors>(p, m);
    }
    // The general routine serves here: it checks the trail bytes again, so it does not depend on
    // the pairs being valid, as the AVX-512 form does.
    AVX2_TARGET static void jis_valid_bytes(const unsigned char* p, std::uint64_t firsts,
                                            std::uint64_t seconds, unsigned char* w) {
        jis_bytes(p, firsts, seconds, w);
    }
    // quendal's windows that begin with the second byte of a code.
    static constexpr auto sjis_bytes_after = scalar_vectors::sjis_bytes_after;
};

#endif

#endif
