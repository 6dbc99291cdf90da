// The vector layer: every routine that looks at many bytes at once, in one
// form per instruction set, each beside the plain routine it must equal.
//
// A routine takes a window of 64 bytes and gives a mask of 64 bits (bit i
// for byte i), or converts the bytes of the window into a buffer. The
// levels are structs of static functions with the same names:
// scalar_vectors (plain loops, the reference), and on x86-64
// sse2_vectors, avx2_vectors and avx512_vectors. The bulk driver
// (bulk_driver.h) compiles each program's window function once per level
// and runs the widest level the processor has (active_vector_level).
//
// This header and byte_vectors.cpp are the only places of the project that
// name an instruction set.
#ifndef BYTE_VECTORS_H
#define BYTE_VECTORS_H

#include "hex_digits.h"
#include "sjis_code.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(FILTER_PORTABLE)
#define BYTE_VECTORS_X86 1
#include <immintrin.h>
#endif

// The instruction sets, narrowest first.
enum class vector_level : unsigned char { scalar, sse2, avx2, avx512 };

inline constexpr unsigned VECTOR_LEVEL_COUNT = 4;

// The name of a level, for messages and test names.
const char* vector_level_name(vector_level level);

// The level whose name is name ("avx2"); false for any other text.
bool vector_level_named(const char* name, vector_level& level);

// True when this build has the level and this processor runs it.
bool vector_level_supported(vector_level level);

// The level the bulk loops use: the widest supported one, chosen once, or
// the one set by force_vector_level.
vector_level active_vector_level();

// For tests and fuzzers: makes the bulk loops use this level (which must
// be supported).
void force_vector_level(vector_level level);

// The bytes one window routine looks at.
inline constexpr std::size_t WINDOW = 64;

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
constexpr std::uint64_t taken_bits(std::uint64_t starts, bool& carry) {
    constexpr std::uint64_t even = 0x5555555555555555u;
    const std::uint64_t first_taken = carry ? 1u : 0u;
    starts &= ~first_taken;
    const std::uint64_t follows = starts << 1 | first_taken;
    const std::uint64_t odd_run_firsts = starts & ~even & ~follows;
    const std::uint64_t sum = odd_run_firsts + starts;
    carry = sum < starts;
    return (even ^ sum << 1) & follows;
}

// Bit i set for every i below n (n up to 64).
constexpr std::uint64_t bits_below(unsigned n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Each bit i set where bits 0..i of m hold an odd number of ones.
constexpr std::uint64_t prefix_xor(std::uint64_t m) {
    for (unsigned s = 1; s < 64; s <<= 1)
        m ^= m << s;
    return m;
}

// The cell bytes by trail byte, so that the one of the byte after a window
// is a single load.
struct jis_cell_table {
    unsigned char of[256];
};
constexpr jis_cell_table make_jis_cell_table() {
    jis_cell_table t{};
    for (unsigned s2 = 0; s2 < 256; ++s2)
        t.of[s2] =
            static_cast<unsigned char>(sjis_to_jis(static_cast<std::uint16_t>(0x81 << 8 | s2)));
    return t;
}
inline constexpr jis_cell_table JIS_CELL_BYTES = make_jis_cell_table();

// The JIS cell byte of a pair whose trail byte is s2: s2 - 0x7E from 0x9F
// on, below it s2 - 0x1F, one less past 0x7E; 0 for a byte that is no
// trail byte. The row byte of a lead byte s1 with that trail byte: 2k +
// 0x21, one more for a trail byte from 0x9F on, 0 for no trail byte.
constexpr unsigned char jis_cell_byte(unsigned char s2) {
    return JIS_CELL_BYTES.of[s2];
}

// The text of a JIS code written as byte constants, "0xRR,0xCC", and the
// comma after it when commas are wanted: what each of the bytes of a run
// of such texts is, for the levels that write them by table.
namespace hex_text {
enum kind : unsigned char { ZERO, X, HIGH, LOW, COMMA };
inline constexpr unsigned MAX_PAIRS = 32;
// Position r of the ten bytes of a pair's text.
constexpr kind kind_at(unsigned r) {
    constexpr kind kinds[10] = {ZERO, X, HIGH, LOW, COMMA, ZERO, X, HIGH, LOW, COMMA};
    return kinds[r];
}
struct table {
    unsigned char byte_of[5 * WINDOW]; // which byte of the run each text byte shows
    unsigned char literal[5 * WINDOW]; // '0', 'x', ',' or 0 for a digit
    std::uint64_t high[5], low[5];     // the digits, by output vector
};
constexpr table make_table(unsigned step) {
    table t{};
    for (unsigned q = 0; q < 5 * WINDOW; ++q) {
        const unsigned k = q / step, r = q % step;
        t.byte_of[q] = static_cast<unsigned char>(k >= MAX_PAIRS ? 0 : 2 * k + (r >= 5 ? 1 : 0));
        const kind what = kind_at(r);
        t.literal[q] = what == ZERO ? '0' : what == X ? 'x' : what == COMMA ? ',' : 0;
        if (what == HIGH) t.high[q / WINDOW] |= std::uint64_t{1} << (q % WINDOW);
        if (what == LOW) t.low[q / WINDOW] |= std::uint64_t{1} << (q % WINDOW);
    }
    return t;
}
inline constexpr table WITHOUT_COMMAS = make_table(9);
inline constexpr table WITH_COMMAS = make_table(10);
} // namespace hex_text

// The plain routines, one byte at a time: the reference for every level.
struct scalar_vectors {
    static constexpr vector_level level = vector_level::scalar;
    // Whether insert_bytes and compress_bytes are single steps here rather
    // than byte loops: the kernels pick their way of writing by it.
    static constexpr bool FAST_SHUFFLE = false;

    // Bytes equal to c.
    static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{p[i] == c} << i;
        return m;
    }

    // Bytes in lo..hi.
    static std::uint64_t in_range(const unsigned char* p, unsigned char lo, unsigned char hi) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{p[i] >= lo && p[i] <= hi} << i;
        return m;
    }

    // Shift_JIS lead bytes (is_sjis_lead).
    static std::uint64_t sjis_leads(const unsigned char* p) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{is_sjis_lead(p[i])} << i;
        return m;
    }

    // Shift_JIS trail bytes (is_sjis_trail).
    static std::uint64_t sjis_trails(const unsigned char* p) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{is_sjis_trail(p[i])} << i;
        return m;
    }

    // The 64 bytes at p, each byte whose bit is set in firsts made the first
    // byte of convert of the pair p[i], p[i+1], each one set in seconds the
    // second byte of convert of the pair p[i-1], p[i], every other byte as
    // it is: jis_bytes and sjis_bytes, one direction each.
    template <std::uint16_t (*convert)(std::uint16_t)>
    static void pair_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                           unsigned char* w) {
        for (unsigned i = 0; i < WINDOW; ++i) {
            w[i] = p[i];
            if ((seconds >> i) & 1)
                w[i] = static_cast<unsigned char>(
                    convert(static_cast<std::uint16_t>(p[i - 1] << 8 | p[i])) & 0xFF);
            if ((firsts >> i) & 1)
                w[i] = static_cast<unsigned char>(
                    convert(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1])) >> 8);
        }
    }

    // The 64 bytes at p as the JIS codes of the pairs among them: a byte
    // whose bit is set in firsts is a lead byte, of the pair p[i], p[i+1],
    // and becomes the row byte of sjis_to_jis of it, one set in seconds is
    // the trail byte of the pair p[i-1], p[i] and becomes the cell byte,
    // every other byte stays as it is. Every byte is converted on its own,
    // so pairs of every alignment are converted at once. w[64] becomes the
    // cell byte of the pair p[63], p[64]. Reads p[0..64]. The bits of
    // seconds are those after the bits of firsts, as pairing from the left
    // gives them (taken_bits).
    static void jis_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                          unsigned char* w) {
        pair_bytes<sjis_to_jis>(p, firsts, seconds, w);
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }

    // The 32 pairs p[2k], p[2k+1] as JIS codes made Shift_JIS pairs, each
    // by jis_to_sjis (0x00 0x00 for a code with a byte outside 0x21..0x7E).
    static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        for (unsigned i = 0; i < WINDOW; i += 2) {
            const std::uint16_t s = jis_to_sjis(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]));
            w[i] = static_cast<unsigned char>(s >> 8);
            w[i + 1] = static_cast<unsigned char>(s & 0xFF);
        }
    }

    // The 64 bytes at src written at dst, with one byte put in before each
    // byte whose bit is set in a (va), in b (vb) or in c (vc); the masks are
    // disjoint. Gives the count written; up to 64 bytes of no use may
    // follow them.
    static unsigned insert_bytes(unsigned char* dst, const unsigned char* src, std::uint64_t a,
                                 unsigned char va, std::uint64_t b, unsigned char vb,
                                 std::uint64_t c, unsigned char vc) {
        unsigned n = 0;
        for (unsigned i = 0; i < WINDOW; ++i) {
            if ((a >> i) & 1) dst[n++] = va;
            if ((b >> i) & 1) dst[n++] = vb;
            if ((c >> i) & 1) dst[n++] = vc;
            dst[n++] = src[i];
        }
        return n;
    }

    // The bytes at src whose bit is set in keep, in order, at dst. Gives
    // their count; up to 64 bytes of no use may follow them.
    static unsigned compress_bytes(unsigned char* dst, const unsigned char* src,
                                   std::uint64_t keep) {
        unsigned n = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            if ((keep >> i) & 1) dst[n++] = src[i];
        return n;
    }

    // The 64 bytes at p as Shift_JIS pairs of the JIS codes among them, the
    // counterpart of jis_bytes: a byte whose bit is set in firsts is the
    // first byte of the code p[i], p[i+1] and becomes the lead byte of
    // jis_to_sjis of it, one set in seconds (the byte after a first)
    // becomes the trail byte of the code p[i-1], p[i], every other byte
    // stays as it is. Reads p[0..64].
    static void sjis_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                           unsigned char* w) {
        pair_bytes<jis_to_sjis>(p, firsts, seconds, w);
    }

    // The bytes w[from..63] of a window w just converted, at dst, and as
    // many bytes of no use after them, 64 in all (from up to 63; the 128
    // bytes at w are readable). Levels that can shift a register do so
    // rather than read w back at another offset.
    static void copy_from(unsigned char* dst, const unsigned char* w, unsigned from) {
        std::memcpy(dst, w + from, WINDOW);
    }

    // prefix_xor of m: which bytes stand after an odd number of the bytes
    // marked (quotes, shift codes).
    static std::uint64_t prefix_xor(std::uint64_t m) { return ::prefix_xor(m); }

    // The n JIS codes w[from], w[from+1]; w[from+2], w[from+3]; ... as byte
    // constants "0xRR,0xCC", each with a comma after it when commas is
    // set, at dst (from + 2n up to 65). Gives the count written, 9 or 10 a
    // code; up to 64 bytes of no use may follow.
    static unsigned hex_pairs(unsigned char* dst, const unsigned char* w, unsigned from, unsigned n,
                              bool commas) {
        unsigned char* o = dst;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned char r = w[from + 2 * k];
            const unsigned char c = w[from + 2 * k + 1];
            const unsigned char text[10] = {'0', 'x', hex_digit(r >> 4), hex_digit(r), ',',
                                            '0', 'x', hex_digit(c >> 4), hex_digit(c), ','};
            std::memcpy(o, text, sizeof text);
            o += commas ? 10 : 9;
        }
        return static_cast<unsigned>(o - dst);
    }
};

#if defined(BYTE_VECTORS_X86)

// The target attributes of the levels: a function compiled for a level
// carries its attribute, and the routines of that level inline into it.
#define SSE2_TARGET __attribute__((target("sse2")))
#define AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,pclmul")))
#define AVX512_TARGET                                                                              \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,"        \
                          "popcnt,lzcnt,pclmul")))

// Every byte value repeated over 64 bytes, for the constant vectors of the
// AVX2 and AVX-512 routines. Its contents are out of the compiler's sight (in
// byte_vectors.cpp), so a constant is read from memory, once per loop or
// as an operand in place; of a constant it can see, GCC makes the vector
// anew in every window, by a move and a broadcast from a general register.
struct byte_splats {
    alignas(64) unsigned char v[256][64];
};
extern const byte_splats BYTE_SPLATS;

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
        return _mm_or_si128(range16(x, 0x81, 0x9F), range16(x, 0xE0, 0xFC));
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
    static constexpr auto hex_pairs = scalar_vectors::hex_pairs;
    static constexpr auto copy_from = scalar_vectors::copy_from;
    static constexpr auto prefix_xor = scalar_vectors::prefix_xor;
};

// AVX2: two blocks of 32 bytes.
struct avx2_vectors {
    static constexpr vector_level level = vector_level::avx2;
    static constexpr bool FAST_SHUFFLE = false;

    AVX2_TARGET static __m256i load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    AVX2_TARGET static std::uint64_t bits(__m256i lo, __m256i hi) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi)))
                   << 32;
    }
    AVX2_TARGET static __m256i set1(unsigned char c) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(BYTE_SPLATS.v[c]));
    }
    AVX2_TARGET static __m256i range32(__m256i x, unsigned char lo, unsigned char hi) {
        const __m256i y = _mm256_sub_epi8(x, set1(lo));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(y, set1(static_cast<unsigned char>(hi - lo))), y);
    }
    AVX2_TARGET static __m256i above32(__m256i x, unsigned char c) {
        return _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, set1(c)), set1(c)),
                                _mm256_set1_epi8(-1));
    }
    AVX2_TARGET static __m256i leads32(__m256i x) {
        return _mm256_or_si256(range32(x, 0x81, 0x9F), range32(x, 0xE0, 0xFC));
    }
    AVX2_TARGET static __m256i trails32(__m256i x) {
        return _mm256_or_si256(range32(x, 0x40, 0x7E), range32(x, 0x80, 0xFC));
    }
    AVX2_TARGET static __m256i cell32(__m256i x) {
        const __m256i even = above32(x, 0x9E);
        const __m256i j2_odd = _mm256_add_epi8(_mm256_sub_epi8(x, set1(0x1F)), above32(x, 0x7E));
        const __m256i j2_even = _mm256_sub_epi8(x, set1(0x7E));
        return _mm256_and_si256(_mm256_blendv_epi8(j2_odd, j2_even, even), trails32(x));
    }
    AVX2_TARGET static __m256i row32(__m256i x, __m256i next) {
        const __m256i k = _mm256_sub_epi8(_mm256_sub_epi8(x, set1(0x81)),
                                          _mm256_and_si256(above32(x, 0x9F), set1(0x40)));
        return _mm256_and_si256(_mm256_sub_epi8(_mm256_add_epi8(_mm256_add_epi8(k, k), set1(0x21)),
                                                above32(next, 0x9E)),
                                trails32(next));
    }
    // The low 32 bits of a mask as bytes, 0xFF where a bit is set.
    AVX2_TARGET static __m256i bytes_of_bits(std::uint32_t m) {
        const __m256i spread =
            _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)),
                                _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
        const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
    }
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
        const __m256i odd_step = _mm256_sub_epi16(_mm256_set1_epi16(0x1F - 0x7E),
                                                  _mm256_cmpgt_epi16(j2, _mm256_set1_epi16(0x5F)));
        const __m256i s2 = _mm256_add_epi16(_mm256_add_epi16(j2, _mm256_set1_epi16(0x7E)),
                                            _mm256_and_si256(odd, odd_step));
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
            y = _mm256_blendv_epi8(y, row32(x, load(p + k + 1)), f);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + k), y);
        }
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }
    AVX2_TARGET static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), sjis32(load(p)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32), sjis32(load(p + 32)));
    }
    // No single-step form at this level: the plain routines.
    static constexpr auto insert_bytes = scalar_vectors::insert_bytes;
    static constexpr auto compress_bytes = scalar_vectors::compress_bytes;
    static constexpr auto sjis_bytes = scalar_vectors::sjis_bytes;
    static constexpr auto hex_pairs = scalar_vectors::hex_pairs;
    static constexpr auto copy_from = scalar_vectors::copy_from;
    // A carry-less multiply by all ones: bit i is the xor of bits 0..i.
    AVX2_TARGET static std::uint64_t prefix_xor(std::uint64_t m) {
        const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(m));
        return static_cast<std::uint64_t>(
            _mm_cvtsi128_si64(_mm_clmulepi64_si128(x, _mm_set1_epi8(-1), 0)));
    }
};

// AVX-512 (BW, VBMI): one register of 64 bytes, masks in mask registers.
struct avx512_vectors {
    static constexpr vector_level level = vector_level::avx512;
    static constexpr bool FAST_SHUFFLE = true;

    // 0, 1, ..., 63: the lanes' own numbers, for permutes.
    alignas(64) static constexpr unsigned char IOTA[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

    static constexpr auto prefix_xor = avx2_vectors::prefix_xor;

    AVX512_TARGET static __m512i load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    AVX512_TARGET static __m512i set1(unsigned char c) {
        return _mm512_load_si512(BYTE_SPLATS.v[c]);
    }
    AVX512_TARGET static __mmask64 range64(__m512i x, unsigned char lo, unsigned char hi) {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, set1(lo)),
                                      set1(static_cast<unsigned char>(hi - lo)));
    }
    AVX512_TARGET static __mmask64 trails64(__m512i x) {
        return range64(x, 0x40, 0x7E) | range64(x, 0x80, 0xFC);
    }

    AVX512_TARGET static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        return _mm512_cmpeq_epi8_mask(load(p), set1(c));
    }
    AVX512_TARGET static std::uint64_t in_range(const unsigned char* p, unsigned char lo,
                                                unsigned char hi) {
        return range64(load(p), lo, hi);
    }
    AVX512_TARGET static std::uint64_t sjis_leads(const unsigned char* p) {
        const __m512i x = load(p);
        return range64(x, 0x81, 0x9F) | range64(x, 0xE0, 0xFC);
    }
    AVX512_TARGET static std::uint64_t sjis_trails(const unsigned char* p) {
        return trails64(load(p));
    }
    AVX512_TARGET static void jis_bytes(const unsigned char* p, std::uint64_t firsts,
                                        std::uint64_t seconds, unsigned char* w) {
        const __m512i x = load(p);
        // As a trail byte: s2 - 0x7E from 0x9F on, below it s2 - 0x1F, one
        // less past 0x7E.
        const __mmask64 even = _mm512_cmpgt_epu8_mask(x, set1(0x9E));
        const __mmask64 trails = trails64(x);
        __m512i cell = _mm512_sub_epi8(x, set1(0x1F));
        cell = _mm512_mask_sub_epi8(cell, _mm512_cmpgt_epu8_mask(x, set1(0x7E)), cell, set1(1));
        cell = _mm512_mask_sub_epi8(cell, even, x, set1(0x7E));
        cell = _mm512_maskz_mov_epi8(trails, cell);
        // As a lead byte: 2 * (s1 - 0x81, less 0x40 more past 0x9F) + 0x21,
        // one more when the trail byte is 0x9F or above; the masks of the
        // next bytes are those of the window a byte on.
        const unsigned char last = p[WINDOW];
        const __mmask64 next_even = even >> 1 | std::uint64_t{last > 0x9E} << 63;
        const __mmask64 next_trails = trails >> 1 | std::uint64_t{is_sjis_trail(last)} << 63;
        __m512i k = _mm512_sub_epi8(x, set1(0x81));
        k = _mm512_mask_sub_epi8(k, _mm512_cmpgt_epu8_mask(x, set1(0x9F)), k, set1(0x40));
        __m512i row = _mm512_add_epi8(_mm512_add_epi8(k, k), set1(0x21));
        row = _mm512_mask_add_epi8(row, next_even, row, set1(1));
        row = _mm512_maskz_mov_epi8(next_trails, row);
        __m512i y = _mm512_mask_mov_epi8(x, seconds, cell);
        y = _mm512_mask_mov_epi8(y, firsts, row);
        _mm512_storeu_si512(w, y);
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }
    AVX512_TARGET static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        const __m512i x = load(p);
        const __m512i j1 = _mm512_and_si512(x, _mm512_set1_epi16(0xFF));
        const __m512i j2 = _mm512_srli_epi16(x, 8);
        __m512i s1 =
            _mm512_add_epi16(_mm512_srli_epi16(_mm512_sub_epi16(j1, _mm512_set1_epi16(1)), 1),
                             _mm512_set1_epi16(0x71));
        s1 = _mm512_mask_add_epi16(s1, _mm512_cmpgt_epu16_mask(j1, _mm512_set1_epi16(0x5E)), s1,
                                   _mm512_set1_epi16(0x40));
        const __mmask32 odd = _mm512_test_epi16_mask(j1, _mm512_set1_epi16(1));
        __m512i s2 = _mm512_add_epi16(j2, _mm512_set1_epi16(0x7E));
        s2 = _mm512_mask_add_epi16(s2, odd, j2, _mm512_set1_epi16(0x1F));
        s2 = _mm512_mask_add_epi16(s2, odd & _mm512_cmpgt_epu16_mask(j2, _mm512_set1_epi16(0x5F)),
                                   s2, _mm512_set1_epi16(1));
        const __mmask64 in = range64(x, 0x21, 0x7E);
        // A lane is valid when both of its bytes are in range.
        const __mmask32 valid = _pext_u64(in & (in >> 1), 0x5555555555555555u);
        _mm512_storeu_si512(
            w, _mm512_maskz_mov_epi16(valid, _mm512_or_si512(s1, _mm512_slli_epi16(s2, 8))));
    }
    // Each half of 32 bytes gives at most 64: its bytes interleaved with
    // what may go in before each (one permute of the two vectors), then
    // compressed to those that do, with a mask of two bits a byte (pdep
    // spreads the insertions over the even bits; the odd ones are the
    // bytes themselves).
    //
    // INTERLEAVE[h]: lane 2k is byte 32h + k of the first vector (what
    // goes in), lane 2k + 1 byte 32h + k of the second (the byte).
    struct interleave_table {
        alignas(64) unsigned char idx[2][64];
    };
    static constexpr interleave_table INTERLEAVE = [] {
        interleave_table t{};
        for (unsigned h = 0; h < 2; ++h)
            for (unsigned k = 0; k < 32; ++k) {
                t.idx[h][2 * k] = static_cast<unsigned char>(32 * h + k);
                t.idx[h][2 * k + 1] = static_cast<unsigned char>(64 + 32 * h + k);
            }
        return t;
    }();
    AVX512_TARGET static unsigned insert_bytes(unsigned char* dst, const unsigned char* src,
                                               std::uint64_t a, unsigned char va, std::uint64_t b,
                                               unsigned char vb, std::uint64_t c,
                                               unsigned char vc) {
        const __m512i x = load(src);
        __m512i v = _mm512_maskz_mov_epi8(a, set1(va));
        v = _mm512_mask_mov_epi8(v, b, set1(vb));
        v = _mm512_mask_mov_epi8(v, c, set1(vc));
        const std::uint64_t ins = a | b | c;
        constexpr std::uint64_t odd = 0xAAAAAAAAAAAAAAAAu;
        unsigned n = 0;
        for (unsigned h = 0; h < 2; ++h) {
            const std::uint64_t half = (ins >> (32 * h)) & 0xFFFFFFFFu;
            const std::uint64_t slots = _pdep_u64(half, ~odd) | odd;
            const __m512i both =
                _mm512_permutex2var_epi8(v, _mm512_load_si512(INTERLEAVE.idx[h]), x);
            _mm512_storeu_si512(dst + n, _mm512_maskz_compress_epi8(slots, both));
            n += 32 + static_cast<unsigned>(std::popcount(half));
        }
        return n;
    }
    AVX512_TARGET static unsigned compress_bytes(unsigned char* dst, const unsigned char* src,
                                                 std::uint64_t keep) {
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, load(src)));
        return static_cast<unsigned>(std::popcount(keep));
    }
    // Each byte as the first and as the second byte of a code, kept by the masks.
    AVX512_TARGET static void sjis_bytes(const unsigned char* p, std::uint64_t firsts,
                                         std::uint64_t seconds, unsigned char* w) {
        const __m512i x = load(p);
        // The masks of the byte before each and of the byte after it are
        // the window's own a bit on (byte 0 is never a second; the byte
        // after the last is p[64]).
        const __mmask64 in = range64(x, 0x21, 0x7E);
        const unsigned char last = p[WINDOW];
        const __mmask64 next_in = in >> 1 | std::uint64_t{last >= 0x21 && last <= 0x7E} << 63;
        const __mmask64 prev_in = in << 1;
        // As a first byte j1: (j1 - 1) / 2 + 0x71, 0x40 more past 0x5E.
        __m512i lead = _mm512_add_epi8(
            _mm512_and_si512(_mm512_srli_epi16(_mm512_sub_epi8(x, set1(1)), 1), set1(0x7F)),
            set1(0x71));
        lead = _mm512_mask_add_epi8(lead, _mm512_cmpgt_epu8_mask(x, set1(0x5E)), lead, set1(0x40));
        lead = _mm512_maskz_mov_epi8(in & next_in, lead);
        // As a second byte j2 after j1: j2 + 0x7E after an even j1; after an
        // odd one j2 + 0x1F, one more past 0x5F.
        const __mmask64 odd_row = _mm512_test_epi8_mask(x, set1(1)) << 1;
        __m512i trail = _mm512_add_epi8(x, set1(0x7E));
        trail = _mm512_mask_add_epi8(trail, odd_row, x, set1(0x1F));
        trail = _mm512_mask_add_epi8(trail, odd_row & _mm512_cmpgt_epu8_mask(x, set1(0x5F)), trail,
                                     set1(1));
        trail = _mm512_maskz_mov_epi8(in & prev_in, trail);
        __m512i y = _mm512_mask_mov_epi8(x, seconds, trail);
        y = _mm512_mask_mov_epi8(y, firsts, lead);
        _mm512_storeu_si512(w, y);
    }

    // Up to five vectors of text, each byte taken from the table: the byte
    // of the run it shows gathered by a permute, its digit looked up, the
    // '0', 'x' and ',' put in. A code whose second byte is w[64] is
    // written on its own after them.
    AVX512_TARGET static unsigned hex_pairs(unsigned char* dst, const unsigned char* w,
                                            unsigned from, unsigned n, bool commas) {
        const unsigned step = commas ? 10 : 9;
        const bool last_apart = from + 2 * n > WINDOW;
        const unsigned whole = last_apart ? n - 1 : n;
        const hex_text::table& t = commas ? hex_text::WITH_COMMAS : hex_text::WITHOUT_COMMAS;
        const __m512i x = load(w);
        alignas(64) static constexpr char digits[65] =
            "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
        const __m512i table = _mm512_load_si512(digits);
        const __m512i nibble = set1(0x0F);
        const __m512i offset = set1(static_cast<unsigned char>(from));
        const unsigned len = whole * step;
        for (unsigned v = 0; v * WINDOW < len; ++v) {
            const __m512i idx = _mm512_add_epi8(_mm512_loadu_si512(t.byte_of + v * WINDOW), offset);
            const __m512i g = _mm512_mask_permutexvar_epi8(x, ~__mmask64{0}, idx, x);
            const __m512i high =
                _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi16(g, 4), nibble));
            const __m512i low = _mm512_shuffle_epi8(table, _mm512_and_si512(g, nibble));
            __m512i y = _mm512_loadu_si512(t.literal + v * WINDOW);
            y = _mm512_mask_mov_epi8(y, t.high[v], high);
            y = _mm512_mask_mov_epi8(y, t.low[v], low);
            _mm512_storeu_si512(dst + v * WINDOW, y);
        }
        if (last_apart)
            return len + scalar_vectors::hex_pairs(dst + len, w, from + 2 * whole, 1, commas);
        return len;
    }

    // Loaded whole and shifted in the register: a load at w + from right
    // after the store of w would wait for the store to drain.
    AVX512_TARGET static void copy_from(unsigned char* dst, const unsigned char* w, unsigned from) {
        const __m512i idx =
            _mm512_add_epi8(_mm512_load_si512(IOTA), set1(static_cast<unsigned char>(from)));
        const __m512i x = load(w);
        _mm512_storeu_si512(dst, _mm512_mask_permutexvar_epi8(x, ~__mmask64{0}, idx, x));
    }
};

#endif

#endif
