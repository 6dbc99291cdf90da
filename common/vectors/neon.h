// The NEON (Advanced SIMD) level of the vector layer, on 64-bit ARM: four
// registers of 16 bytes, as the SSE2 level. Where NEON has no counterpart
// of an instruction the wider x86 levels use (compress, permutes across
// the window, a carry-less multiply, which ARMv8 has only with its
// cryptography extension), the level takes the SSE2 level's path: the
// copies between changes, and the scalar level's routines.
#ifndef VECTORS_NEON_H
#define VECTORS_NEON_H

#include "bits.h"
#include "levels.h"
#include "scalar.h"
#include "swar.h"

#if defined(BYTE_VECTORS_NEON)

#include <arm_neon.h>
#include <cstdint>

struct neon_vectors {
    static constexpr vector_level level = vector_level::neon;
    static constexpr bool FAST_SHUFFLE = false;

    static uint8x16_t load(const unsigned char* p) { return vld1q_u8(p); }
    static uint8x16_t splat(unsigned char c) { return vdupq_n_u8(c); }

    // Bit i of byte i % 8, for gathering the top bits of 16 bytes and for
    // spreading bits over them.
    static uint8x16_t bit_of_lane() {
        constexpr std::uint64_t bits = 0x8040201008040201u;
        return vreinterpretq_u8_u64(vdupq_n_u64(bits));
    }

    // The compare results of 64 bytes (0xFF or 0 each) as a mask: each byte
    // kept to its bit, then three pairwise sums fold 64 bytes into 8.
    static std::uint64_t bits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
        const uint8x16_t bit = bit_of_lane();
        const uint8x16_t ab = vpaddq_u8(vandq_u8(a, bit), vandq_u8(b, bit));
        const uint8x16_t cd = vpaddq_u8(vandq_u8(c, bit), vandq_u8(d, bit));
        const uint8x16_t abcd = vpaddq_u8(ab, cd);
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
    }
    // Bytes in lo..hi: one subtraction and one unsigned compare.
    static uint8x16_t range16(uint8x16_t x, unsigned char lo, unsigned char hi) {
        return vcleq_u8(vsubq_u8(x, splat(lo)), splat(static_cast<unsigned char>(hi - lo)));
    }
    static uint8x16_t above16(uint8x16_t x, unsigned char c) { return vcgtq_u8(x, splat(c)); }
    static uint8x16_t leads16(uint8x16_t x) {
        return range16(veorq_u8(x, splat(LEAD_FLIP)), FLIPPED_LEAD_LOW, FLIPPED_LEAD_HIGH);
    }
    static uint8x16_t trails16(uint8x16_t x) {
        return vorrq_u8(range16(x, 0x40, 0x7E), range16(x, 0x80, 0xFC));
    }
    // Each byte as the trail byte of a pair: its JIS cell byte (as cell16
    // of the SSE2 level).
    static uint8x16_t cell16(uint8x16_t x) {
        const uint8x16_t j2_odd = vaddq_u8(vsubq_u8(x, splat(0x1F)), above16(x, 0x7E));
        const uint8x16_t j2_even = vsubq_u8(x, splat(0x7E));
        return vandq_u8(vbslq_u8(above16(x, 0x9E), j2_even, j2_odd), trails16(x));
    }
    // Each byte as the lead byte of a pair with the byte after it: the row byte.
    static uint8x16_t row16(uint8x16_t x, uint8x16_t next) {
        const uint8x16_t k =
            vsubq_u8(vsubq_u8(x, splat(0x81)), vandq_u8(above16(x, 0x9F), splat(0x40)));
        return vandq_u8(vsubq_u8(vaddq_u8(vaddq_u8(k, k), splat(0x21)), above16(next, 0x9E)),
                        trails16(next));
    }
    // The low 16 bits of a mask as bytes, 0xFF where a bit is set.
    static uint8x16_t bytes_of_bits(unsigned m) {
        const uint8x16_t v = vcombine_u8(vdup_n_u8(static_cast<std::uint8_t>(m & 0xFF)),
                                         vdup_n_u8(static_cast<std::uint8_t>((m >> 8) & 0xFF)));
        return vtstq_u8(v, bit_of_lane());
    }
    // Eight JIS codes, first byte first, as Shift_JIS pairs (sjis16 of the
    // SSE2 level).
    static uint8x16_t sjis16(uint8x16_t bytes) {
        const uint16x8_t x = vreinterpretq_u16_u8(bytes);
        const uint16x8_t j1 = vandq_u16(x, vdupq_n_u16(0xFF));
        const uint16x8_t j2 = vshrq_n_u16(x, 8);
        // s1 = (j1 - 1) / 2 + 0x71, 0x40 more for rows past 0x5E
        const uint16x8_t s1 =
            vaddq_u16(vaddq_u16(vshrq_n_u16(vsubq_u16(j1, vdupq_n_u16(1)), 1), vdupq_n_u16(0x71)),
                      vandq_u16(vcgtq_u16(j1, vdupq_n_u16(0x5E)), vdupq_n_u16(0x40)));
        // s2 = j2 + 0x7E on an even row; on an odd one j2 + 0x1F, one more past 0x5F
        const uint16x8_t odd = vtstq_u16(j1, vdupq_n_u16(1));
        const uint16x8_t odd_step = vsubq_u16(vdupq_n_u16(static_cast<std::uint16_t>(0x1F - 0x7E)),
                                              vcgtq_u16(j2, vdupq_n_u16(0x5F)));
        const uint16x8_t s2 = vaddq_u16(vaddq_u16(j2, vdupq_n_u16(0x7E)), vandq_u16(odd, odd_step));
        const uint16x8_t valid =
            vceqq_u16(vreinterpretq_u16_u8(range16(bytes, 0x21, 0x7E)), vdupq_n_u16(0xFFFF));
        return vreinterpretq_u8_u16(vandq_u16(vorrq_u16(s1, vshlq_n_u16(s2, 8)), valid));
    }

    static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        const uint8x16_t v = splat(c);
        return bits(vceqq_u8(load(p), v), vceqq_u8(load(p + 16), v), vceqq_u8(load(p + 32), v),
                    vceqq_u8(load(p + 48), v));
    }
    static std::uint64_t in_range(const unsigned char* p, unsigned char lo, unsigned char hi) {
        return bits(range16(load(p), lo, hi), range16(load(p + 16), lo, hi),
                    range16(load(p + 32), lo, hi), range16(load(p + 48), lo, hi));
    }
    static std::uint64_t sjis_leads(const unsigned char* p) {
        return bits(leads16(load(p)), leads16(load(p + 16)), leads16(load(p + 32)),
                    leads16(load(p + 48)));
    }
    static std::uint64_t sjis_trails(const unsigned char* p) {
        return bits(trails16(load(p)), trails16(load(p + 16)), trails16(load(p + 32)),
                    trails16(load(p + 48)));
    }
    static void jis_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                          unsigned char* w) {
        for (unsigned k = 0; k < WINDOW; k += 16) {
            const uint8x16_t x = load(p + k);
            const uint8x16_t f = bytes_of_bits(static_cast<unsigned>(firsts >> k));
            const uint8x16_t t = bytes_of_bits(static_cast<unsigned>(seconds >> k));
            uint8x16_t y = vbslq_u8(t, cell16(x), x);
            y = vbslq_u8(f, row16(x, load(p + k + 1)), y);
            vst1q_u8(w + k, y);
        }
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }
    static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        for (unsigned k = 0; k < WINDOW; k += 16)
            vst1q_u8(w + k, sjis16(load(p + k)));
    }
    // No single-step form at this level: the routines of the SSE2 level's
    // path.
    static constexpr auto insert_bytes = scalar_vectors::insert_bytes;
    static constexpr auto compress_bytes = scalar_vectors::compress_bytes;
    static constexpr auto sjis_bytes = scalar_vectors::sjis_bytes;
    static constexpr auto hex_pairs = swar_vectors::hex_pairs;
    static constexpr auto copy_from = scalar_vectors::copy_from;
    static constexpr auto prefix_xor = scalar_vectors::prefix_xor;
    // varnhold: jis_bytes with the checks of the pairs' reports.
    static constexpr auto jis_bytes_checked = jis_bytes_checked_by_masks<neon_vectors>;
    // varnhold: a window's text at once (its kernel uses it where FAST_SHUFFLE).
    static constexpr auto pair_text = scalar_vectors::pair_text;

    // brisel's windows of valid pairs: whether it takes them in one way at
    // this level (measured faster than the general one), and that way's
    // routines.
    static constexpr bool VALID_PAIR_WINDOWS = false;
    static constexpr auto sjis_marks = sjis_marks_by_compares<neon_vectors>;
    static constexpr auto jis_valid_bytes = jis_bytes;
    // quendal's windows that begin with the second byte of a code.
    static constexpr auto sjis_bytes_after = scalar_vectors::sjis_bytes_after;
};

#endif

#endif
