// The scalar level of the vector layer: the routines a word at a time
// (SWAR, SIMD within a register) in plain C++, for every processor without
// a vector level of its own and for the portable build. A word holds
// sizeof(Word) bytes of the window, byte i of the window in its bits 8i..;
// the masks are made a word at a time, and the conversions write only the
// bytes the masks mark, a set bit at a time.
#ifndef VECTORS_SWAR_H
#define VECTORS_SWAR_H

#include "bits.h"
#include "levels.h"
#include "scalar.h"

#include "hex_digits.h"
#include "sjis_code.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The word arithmetic, for words of Word (32 or 64 bits).
template <class Word> struct swar_words {
    static constexpr unsigned BYTES = sizeof(Word);
    static constexpr Word ONES = ~Word{0} / 0xFF; // 0x01 in every byte
    static constexpr Word HIGH = ONES * 0x80;     // the top bit of every byte
    static constexpr Word LOW7 = ONES * 0x7F;
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);

    static constexpr Word splat(unsigned char c) { return ONES * c; }

    // The word of the BYTES bytes at p, byte 0 lowest.
    static Word load(const unsigned char* p) {
        Word x;
        std::memcpy(&x, p, sizeof x);
        if constexpr (std::endian::native == std::endian::big) {
            Word r = 0;
            for (unsigned i = 0; i < BYTES; ++i)
                r = r << 8 | ((x >> (8 * i)) & 0xFF);
            x = r;
        }
        return x;
    }

    // x as the BYTES bytes at p, byte 0 lowest.
    static void store(unsigned char* p, Word x) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &x, sizeof x);
        } else {
            for (unsigned i = 0; i < BYTES; ++i, x >>= 8)
                p[i] = static_cast<unsigned char>(x);
        }
    }

    // The top bit of each byte of h (its only bits) gathered into bits
    // 0..BYTES-1: bit 8i + 7 moves to bit 8(BYTES-1) + i by the product,
    // whose terms never meet, so no carry disturbs them.
    static constexpr unsigned gather(Word h) {
        constexpr Word spread = [] {
            Word m = 0;
            for (unsigned i = 0; i < BYTES; ++i)
                m |= Word{1} << (8 * (BYTES - 1) - 7 * i);
            return m;
        }();
        return static_cast<unsigned>(((h >> 7) * spread) >> (8 * (BYTES - 1)));
    }

    // The top bit set in each byte of x that is 0.
    static constexpr Word zero_bytes(Word x) { return ~(((x & LOW7) + LOW7) | x) & HIGH; }

    // Each byte of x less that of y, modulo 256 (no borrow between bytes).
    static constexpr Word sub(Word x, Word y) {
        return ((x | HIGH) - (y & ~HIGH)) ^ ((x ^ ~y) & HIGH);
    }

    // The top bit set in each byte of x below n (1..256).
    static constexpr Word below(Word x, unsigned n) {
        if (n >= 256) return HIGH;
        if (n <= 128)
            return ~(((x & LOW7) + splat(static_cast<unsigned char>(128 - n))) | x) & HIGH;
        return ~(x & ((x & LOW7) + splat(static_cast<unsigned char>(256 - n)))) & HIGH;
    }

    // The top bit set in each byte of x in lo..hi.
    static constexpr Word in_range(Word x, unsigned char lo, unsigned char hi) {
        return below(sub(x, splat(lo)), static_cast<unsigned>(hi - lo) + 1);
    }
};

template <class Word> struct swar_vectors_of {
    static constexpr vector_level level = vector_level::scalar;
    // Copies between the changes (brisel's write_changes, quendal's
    // segments) measured faster here than insert_bytes and compress_bytes.
    static constexpr bool FAST_SHUFFLE = false;

    using w = swar_words<Word>;
    static constexpr unsigned WORDS = WINDOW / w::BYTES;

    // The mask of the window by a test of a word, f(word) giving the top
    // bit of each byte that passes.
    template <class F> static std::uint64_t mask(const unsigned char* p, F f) {
        std::uint64_t m = 0;
        for (unsigned k = 0; k < WORDS; ++k)
            m |= std::uint64_t{w::gather(f(w::load(p + k * w::BYTES)))} << (k * w::BYTES);
        return m;
    }

    static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        return mask(p, [c](Word x) { return w::zero_bytes(x ^ w::splat(c)); });
    }
    static std::uint64_t in_range(const unsigned char* p, unsigned char lo, unsigned char hi) {
        return mask(p, [lo, hi](Word x) { return w::in_range(x, lo, hi); });
    }
    static std::uint64_t sjis_leads(const unsigned char* p) {
        return mask(p, [](Word x) {
            return w::in_range(x ^ w::splat(LEAD_FLIP), FLIPPED_LEAD_LOW, FLIPPED_LEAD_HIGH);
        });
    }
    static std::uint64_t sjis_trails(const unsigned char* p) {
        return mask(p, [](Word x) {
            return w::in_range(x, 0x40, 0xFC) & ~w::zero_bytes(x ^ w::splat(0x7F));
        });
    }

    // The row bytes by lead byte, for a trail byte below 0x9F and from
    // 0x9F on; 0 for a byte that is no lead byte.
    struct row_table {
        unsigned char of[2][256];
    };
    static constexpr row_table ROWS = [] {
        row_table t{};
        for (unsigned s1 = 0; s1 < 256; ++s1) {
            const auto row = [s1](unsigned s2) {
                return static_cast<unsigned char>(
                    sjis_to_jis(static_cast<std::uint16_t>(s1 << 8 | s2)) >> 8);
            };
            t.of[0][s1] = row(0x9E);
            t.of[1][s1] = row(0x9F);
        }
        return t;
    }();

    // The window as it is, then the marked bytes converted, a set bit at a
    // time, by table: the seconds that follow no first, then each first
    // with the second after it. A first wins over a second, as in the
    // reference. The firsts are lead bytes, the seconds follow lead bytes.
    static void jis_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                          unsigned char* out) {
        std::memcpy(out, p, WINDOW);
        for (std::uint64_t alone = seconds & ~(firsts << 1); alone != 0; alone &= alone - 1) {
            const unsigned i = static_cast<unsigned>(std::countr_zero(alone));
            out[i] = jis_cell_byte(p[i]);
        }
        for (; firsts != 0; firsts &= firsts - 1) {
            const unsigned i = static_cast<unsigned>(std::countr_zero(firsts));
            const unsigned char s2 = p[i + 1];
            const unsigned char cell = jis_cell_byte(s2);
            out[i] = cell != 0 ? ROWS.of[s2 >= 0x9F ? 1 : 0][p[i]] : 0;
            if (((seconds >> i) & 2) != 0) out[i + 1] = cell;
        }
        out[WINDOW] = jis_cell_byte(p[WINDOW]);
    }

    // Four pairs of a 64-bit word, each a 16-bit lane with its first byte
    // j1 low and its second j2 high, made Shift_JIS pairs by the
    // arithmetic of jis_to_sjis; the lanes with a byte outside 0x21..0x7E
    // become 0. Every step stays inside its lane; the compares hold for the
    // valid lanes, and the others are cleared at the end.
    static std::uint64_t sjis_lanes(std::uint64_t x) {
        constexpr std::uint64_t L = 0x0001000100010001u; // 1 in every lane
        constexpr std::uint64_t BYTE = 0xFF * L;
        const std::uint64_t j1 = x & BYTE;
        const std::uint64_t j2 = (x >> 8) & BYTE;
        // s1 = (j1 - 1) / 2 + 0x71, 0x40 more past 0x5E; 0x100 keeps the
        // lane of a j1 of 0 from borrowing.
        const std::uint64_t past_5e = ((j1 + 0x21 * L) >> 7) & L;
        const std::uint64_t s1 = ((((j1 | 0x100 * L) - L) >> 1) & BYTE) - 0x0F * L + 0x40 * past_5e;
        // s2 = j2 + 0x7E after an even j1; after an odd one j2 + 0x1F, one
        // more past 0x5F.
        const std::uint64_t odd = j1 & L;
        const std::uint64_t past_5f = ((j2 + 0x20 * L) >> 7) & L;
        const std::uint64_t s2 = j2 + 0x7E * L - 0x5F * odd + (odd & past_5f);
        const std::uint64_t in = swar_words<std::uint64_t>::in_range(x, 0x21, 0x7E);
        const std::uint64_t valid = ((in & (in >> 8)) >> 7) & L;
        return (s1 | (s2 & BYTE) << 8) & (valid * 0xFFFF);
    }

    static void sjis_pairs(const unsigned char* p, unsigned char* out) {
        using w64 = swar_words<std::uint64_t>;
        for (unsigned k = 0; k < WINDOW; k += 8)
            w64::store(out + k, sjis_lanes(w64::load(p + k)));
    }

    // Not used where FAST_SHUFFLE is false: the plain routines.
    static constexpr auto insert_bytes = scalar_vectors::insert_bytes;
    static constexpr auto compress_bytes = scalar_vectors::compress_bytes;
    static constexpr auto sjis_bytes = scalar_vectors::sjis_bytes;

    static void copy_from(unsigned char* dst, const unsigned char* src, unsigned from) {
        std::memcpy(dst, src + from, WINDOW);
    }

    static std::uint64_t prefix_xor(std::uint64_t m) { return ::prefix_xor(m); }

    // The two digits of every byte value, by table, the first low.
    struct hex_table {
        std::uint16_t digits[256];
    };
    static constexpr hex_table HEX = [] {
        hex_table t{};
        for (unsigned b = 0; b < 256; ++b)
            t.digits[b] = static_cast<std::uint16_t>(hex_digit(b >> 4) | hex_digit(b) << 8);
        return t;
    }();

    // Each code's text made in a register, "0xRR,0x" and the first digit
    // of the cell, and stored whole: bytes put together in memory and read
    // back as one would wait on the stores.
    static unsigned hex_pairs(unsigned char* dst, const unsigned char* src, unsigned from,
                              unsigned n, bool commas) {
        using w64 = swar_words<std::uint64_t>;
        constexpr std::uint64_t text = 0x0078302C00007830u; // "0x", ",0x" at bytes 0, 4
        const unsigned step = commas ? 10 : 9;
        unsigned char* o = dst;
        for (unsigned k = 0; k < n; ++k, o += step) {
            const std::uint64_t row = HEX.digits[src[from + 2 * k]];
            const unsigned cell = HEX.digits[src[from + 2 * k + 1]];
            w64::store(o, text | row << 16 | std::uint64_t{cell & 0xFFu} << 56);
            o[8] = static_cast<unsigned char>(cell >> 8);
            o[9] = ',';
        }
        return static_cast<unsigned>(o - dst);
    }
    // varnhold: jis_bytes with the checks of the pairs' reports.
    // 1 for the rare lead bytes (is_rare_lead).
    struct rare_lead_table {
        unsigned char of[256];
    };
    static constexpr rare_lead_table RARE_LEADS = [] {
        rare_lead_table t{};
        for (unsigned b = 0; b < 256; ++b)
            t.of[b] = is_rare_lead(b) ? 1 : 0;
        return t;
    }();
    // Pair by pair as jis_bytes, each pair's checks by its bytes: a cell
    // byte of 0 is no trail byte.
    static void jis_bytes_checked(const unsigned char* p, std::uint64_t firsts,
                                  std::uint64_t seconds, unsigned char* out, std::uint64_t& bad,
                                  std::uint64_t& rare) {
        std::memcpy(out, p, WINDOW);
        std::uint64_t b = 0, r = 0;
        for (std::uint64_t alone = seconds & ~(firsts << 1); alone != 0; alone &= alone - 1) {
            const unsigned i = static_cast<unsigned>(std::countr_zero(alone));
            out[i] = jis_cell_byte(p[i]);
            b |= std::uint64_t{out[i] == 0} << i;
        }
        for (; firsts != 0; firsts &= firsts - 1) {
            const unsigned i = static_cast<unsigned>(std::countr_zero(firsts));
            const unsigned char s1 = p[i];
            const unsigned char s2 = p[i + 1];
            const unsigned char cell = jis_cell_byte(s2);
            out[i] = cell != 0 ? ROWS.of[s2 >= 0x9F ? 1 : 0][s1] : 0;
            if (((seconds >> i) & 2) != 0) out[i + 1] = cell;
            b |= (std::uint64_t{cell == 0} << i << 1) & seconds;
            r |= std::uint64_t{RARE_LEADS.of[s1]} << i;
        }
        out[WINDOW] = jis_cell_byte(p[WINDOW]);
        bad = b;
        rare = r;
    }
    // varnhold: a window's text at once (its kernel uses it where FAST_SHUFFLE).
    static constexpr auto pair_text = scalar_vectors::pair_text;

    // brisel's windows of valid pairs: whether it takes them in one way at
    // this level (measured faster than the general one), and that way's
    // routines.
    static constexpr bool VALID_PAIR_WINDOWS = false;
    static constexpr auto sjis_marks = sjis_marks_by_compares<swar_vectors_of>;
    static constexpr auto jis_valid_bytes = jis_bytes;
    // quendal's windows that begin with the second byte of a code.
    static constexpr auto sjis_bytes_after = scalar_vectors::sjis_bytes_after;
};

// The scalar level: words of the processor's own width.
using swar_vectors = swar_vectors_of<std::uintptr_t>;

#endif
