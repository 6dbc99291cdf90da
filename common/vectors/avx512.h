// The AVX512 level of the vector layer.
#ifndef VECTORS_AVX512_H
#define VECTORS_AVX512_H

#include "bits.h"
#include "scalar.h"
#include "x86.h"

#if defined(BYTE_VECTORS_X86)

#include <bit>
#include <cstdint>
#include <immintrin.h>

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
    // Each byte as the first and as the second byte of a code, kept by the
    // masks (sjis_bytes_after with no byte before: byte 0 is never a
    // second).
    AVX512_TARGET static void sjis_bytes(const unsigned char* p, std::uint64_t firsts,
                                         std::uint64_t seconds, unsigned char* w) {
        sjis_bytes_after(p, firsts, seconds, 0, w);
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
    // brisel's windows of valid pairs.
    // Whether brisel takes its windows of valid pairs in one way at this
    // level (measured faster than the general one).
    static constexpr bool VALID_PAIR_WINDOWS = true;
    // The marks looked up, each byte's bits (sjis_mark_bits) by two
    // permutes of 128 bytes and a blend by its top bit, and each mark a
    // test of its bit.
    struct mark_table {
        alignas(64) unsigned char of[256];
    };
    static constexpr mark_table MARKS = [] {
        mark_table t{};
        for (unsigned b = 0; b < 256; ++b)
            t.of[b] = sjis_mark_bits(b);
        return t;
    }();
    AVX512_TARGET static void sjis_marks(const unsigned char* p, sjis_window_marks& m) {
        const __m512i x = load(p);
        const __m512i low = _mm512_permutex2var_epi8(_mm512_load_si512(MARKS.of), x,
                                                     _mm512_load_si512(MARKS.of + 64));
        const __m512i high = _mm512_permutex2var_epi8(_mm512_load_si512(MARKS.of + 128), x,
                                                      _mm512_load_si512(MARKS.of + 192));
        const __m512i marks = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
        m.leads = _mm512_test_epi8_mask(marks, set1(MARK_LEAD));
        m.no_trails = _mm512_test_epi8_mask(marks, set1(MARK_NO_TRAIL));
        m.rare_leads = _mm512_test_epi8_mask(marks, set1(MARK_RARE_LEAD)) |
                       _mm512_mask_cmple_epu8_mask(_mm512_test_epi8_mask(marks, set1(MARK_LEAD_88)),
                                                   load(p + 1), set1(0x9E));
        m.shift_codes = _mm512_test_epi8_mask(marks, set1(MARK_SHIFT_CODE));
        m.crs = _mm512_cmpeq_epi8_mask(x, set1('\r'));
        m.lfs = _mm512_cmpeq_epi8_mask(x, set1('\n'));
    }
    // With every trail byte a valid one: the cell byte s2 - 0x1F below
    // 0x80 and looked up from there; the row byte looked up by the lead
    // byte, one more where the byte after it is 0x9F or above, read as
    // the window a byte on.
    AVX512_TARGET static void jis_valid_bytes(const unsigned char* p, std::uint64_t firsts,
                                              std::uint64_t seconds, unsigned char* w) {
        const __m512i x = load(p);
        const __m512i cell = _mm512_mask2_permutex2var_epi8(
            _mm512_load_si512(JIS_HIGH_CELL_BYTES.of), _mm512_sub_epi8(x, set1(0x1F)),
            _mm512_movepi8_mask(x), _mm512_load_si512(JIS_HIGH_CELL_BYTES.of + 64));
        __m512i row = _mm512_permutex2var_epi8(_mm512_load_si512(JIS_ROW_BYTES.of), x,
                                               _mm512_load_si512(JIS_ROW_BYTES.of + 64));
        row = _mm512_mask_add_epi8(row, _mm512_cmpgt_epu8_mask(load(p + 1), set1(0x9E)), row,
                                   set1(1));
        __m512i y = _mm512_mask_mov_epi8(x, seconds, cell);
        y = _mm512_mask_mov_epi8(y, firsts, row);
        _mm512_storeu_si512(w, y);
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }
    // quendal's windows that begin with the second byte of a code.
    // Each byte as the first and as the second byte of a code, kept by the
    // masks, the byte before p[0] being before.
    AVX512_TARGET static void sjis_bytes_after(const unsigned char* p, std::uint64_t firsts,
                                               std::uint64_t seconds, unsigned char before,
                                               unsigned char* w) {
        const __m512i x = load(p);
        // The masks of the byte before each and of the byte after it are
        // the window's own a bit on (the byte before byte 0 is before, the
        // byte after the last is p[64]).
        const __mmask64 in = range64(x, 0x21, 0x7E);
        const unsigned char last = p[WINDOW];
        const __mmask64 next_in = in >> 1 | std::uint64_t{last >= 0x21 && last <= 0x7E} << 63;
        const __mmask64 prev_in = in << 1 | std::uint64_t{before >= 0x21 && before <= 0x7E};
        // As a first byte j1: (j1 - 1) / 2 + 0x71, 0x40 more past 0x5E.
        __m512i lead = _mm512_add_epi8(
            _mm512_and_si512(_mm512_srli_epi16(_mm512_sub_epi8(x, set1(1)), 1), set1(0x7F)),
            set1(0x71));
        lead = _mm512_mask_add_epi8(lead, _mm512_cmpgt_epu8_mask(x, set1(0x5E)), lead, set1(0x40));
        lead = _mm512_maskz_mov_epi8(in & next_in, lead);
        // As a second byte j2 after j1: j2 + 0x7E after an even j1; after an
        // odd one j2 + 0x1F, one more past 0x5F.
        const __mmask64 odd_row = _mm512_test_epi8_mask(x, set1(1)) << 1 | (before & 1u);
        __m512i trail = _mm512_add_epi8(x, set1(0x7E));
        trail = _mm512_mask_add_epi8(trail, odd_row, x, set1(0x1F));
        trail = _mm512_mask_add_epi8(trail, odd_row & _mm512_cmpgt_epu8_mask(x, set1(0x5F)), trail,
                                     set1(1));
        trail = _mm512_maskz_mov_epi8(in & prev_in, trail);
        __m512i y = _mm512_mask_mov_epi8(x, seconds, trail);
        y = _mm512_mask_mov_epi8(y, firsts, lead);
        _mm512_storeu_si512(w, y);
    }
};

#endif

#endif
