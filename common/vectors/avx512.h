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
        return range64(_mm512_xor_si512(x, set1(LEAD_FLIP)), FLIPPED_LEAD_LOW, FLIPPED_LEAD_HIGH);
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

    // Up to five vectors of text: the run's codes moved to the front of a
    // register (w[64] put in when the run ends there), the high and the low
    // digit of each byte looked up once, each vector of text one permute of
    // the two by the byte each text byte shows (HEX_INDEX), with the '0',
    // 'x' and ',' put in. The first HEX_FIXED vectors are written whatever
    // the length (up to 192 bytes of no use after the text): a loop that
    // ends at a count of its own in every run is a branch missed.
    //
    // HEX_INDEX: for each text byte, the byte of the run it shows, 64 more
    // for a low digit (from the second vector of the permute); the digits'
    // masks by vector.
    static constexpr unsigned HEX_FIXED = 3;
    struct hex_index_table {
        alignas(64) unsigned char idx[2][5 * WINDOW];
        std::uint64_t digits[2][5];
    };
    static constexpr hex_index_table HEX_INDEX = [] {
        hex_index_table h{};
        for (unsigned c = 0; c < 2; ++c) {
            const hex_text::table& t = c != 0 ? hex_text::WITH_COMMAS : hex_text::WITHOUT_COMMAS;
            for (unsigned q = 0; q < 5 * WINDOW; ++q) {
                const bool low = ((t.low[q / WINDOW] >> (q % WINDOW)) & 1) != 0;
                h.idx[c][q] = static_cast<unsigned char>(t.byte_of[q] + (low ? WINDOW : 0));
            }
            for (unsigned v = 0; v < 5; ++v)
                h.digits[c][v] = t.high[v] | t.low[v];
        }
        return h;
    }();
    // The high and the low hexadecimal digit of each byte of x.
    AVX512_TARGET static void hex_digits_of(__m512i x, __m512i& high, __m512i& low) {
        alignas(64) static constexpr char digits[65] =
            "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
        const __m512i table = _mm512_load_si512(digits);
        const __m512i nibble = set1(0x0F);
        high = _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble));
        low = _mm512_shuffle_epi8(table, _mm512_and_si512(x, nibble));
    }
    // Vector v of the text: the digits gathered, the rest from literal.
    AVX512_TARGET static void hex_vector(unsigned char* dst, __m512i high, __m512i low,
                                         const unsigned char* idx, const unsigned char* literal,
                                         std::uint64_t digits, unsigned v) {
        const __m512i d = _mm512_permutex2var_epi8(high, _mm512_load_si512(idx + v * WINDOW), low);
        _mm512_storeu_si512(
            dst + v * WINDOW,
            _mm512_mask_mov_epi8(_mm512_loadu_si512(literal + v * WINDOW), digits, d));
    }
    // The caller's window of codes may be in part unset where no run reads
    // it, which GCC cannot tell once this is inlined (clang has no such
    // warning).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    AVX512_TARGET static unsigned hex_pairs(unsigned char* dst, const unsigned char* w,
                                            unsigned from, unsigned n, bool commas) {
        const unsigned len = n * (commas ? 10 : 9);
        const unsigned c = commas ? 1 : 0;
        const unsigned char* const idx = HEX_INDEX.idx[c];
        const unsigned char* const literal =
            c != 0 ? hex_text::WITH_COMMAS.literal : hex_text::WITHOUT_COMMAS.literal;
        // Shifted in the register: see copy_from.
        const __m512i shift =
            _mm512_add_epi8(_mm512_load_si512(IOTA), set1(static_cast<unsigned char>(from)));
        const std::uint64_t last =
            from + 2 * n > WINDOW ? std::uint64_t{1} << ((WINDOW - from) & 63) : 0;
        const __m512i codes = load(w);
        const __m512i x =
            _mm512_mask_set1_epi8(_mm512_mask_permutexvar_epi8(codes, ~__mmask64{0}, shift, codes),
                                  last, static_cast<char>(w[WINDOW]));
        __m512i high, low;
        hex_digits_of(x, high, low);
        for (unsigned v = 0; v < HEX_FIXED; ++v)
            hex_vector(dst, high, low, idx, literal, HEX_INDEX.digits[c][v], v);
        for (unsigned v = HEX_FIXED; v * WINDOW < len; ++v)
            hex_vector(dst, high, low, idx, literal, HEX_INDEX.digits[c][v], v);
        return len;
    }
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // Loaded whole and shifted in the register: a load at w + from right
    // after the store of w would wait for the store to drain.
    AVX512_TARGET static void copy_from(unsigned char* dst, const unsigned char* w, unsigned from) {
        const __m512i idx =
            _mm512_add_epi8(_mm512_load_si512(IOTA), set1(static_cast<unsigned char>(from)));
        const __m512i x = load(w);
        _mm512_storeu_si512(dst, _mm512_mask_permutexvar_epi8(x, ~__mmask64{0}, idx, x));
    }
    // varnhold: jis_bytes with the checks of the pairs' reports.
    static constexpr auto jis_bytes_checked = jis_bytes_checked_by_masks<avx512_vectors>;
    // varnhold: a window's text at once (its kernel uses it where FAST_SHUFFLE).
    // Each byte of the window made five slots, "0x", its digits and a
    // comma for a byte of a pair, "\r\n" for a bare LF, the byte itself
    // for any other; five vectors of slots, each by permutes of the slots'
    // planes, compressed to the slots each byte keeps (keep: a bit for
    // each of the five, by byte, tested by slot).
    struct slot_table {
        alignas(64) unsigned char lane[5][WINDOW];  // the byte of each slot
        alignas(64) unsigned char first[5][WINDOW]; // of the planes 0x and the byte, \r\n
        alignas(64) unsigned char digit[5][WINDOW]; // of the planes of the high and low digit
        alignas(64) unsigned char bit[5][WINDOW];   // the keep bit of the slot
        std::uint64_t digits[5], commas[5];         // the slots of digits, of the comma
    };
    static constexpr slot_table SLOTS = [] {
        slot_table t{};
        for (unsigned q = 0; q < 5 * WINDOW; ++q) {
            const unsigned v = q / WINDOW, j = q % WINDOW, lane = q / 5, r = q % 5;
            t.lane[v][j] = static_cast<unsigned char>(lane);
            t.first[v][j] = static_cast<unsigned char>(lane + (r == 1 ? WINDOW : 0));
            t.digit[v][j] = static_cast<unsigned char>(lane + (r == 3 ? WINDOW : 0));
            t.bit[v][j] = static_cast<unsigned char>(1u << r);
            if (r == 2 || r == 3) t.digits[v] |= std::uint64_t{1} << j;
            if (r == 4) t.commas[v] |= std::uint64_t{1} << j;
        }
        return t;
    }();
    AVX512_TARGET static unsigned pair_text(unsigned char* dst, const unsigned char* p,
                                            const unsigned char* w, std::uint64_t taken,
                                            std::uint64_t firsts, std::uint64_t seconds,
                                            std::uint64_t commas, std::uint64_t dropped,
                                            std::uint64_t bare) {
        const __m512i x = load(p);
        const __m512i codes = load(w);
        const std::uint64_t pairs = firsts | seconds;
        // Plane 0: '0', '\r' or the byte; plane 1: 'x' or '\n'.
        const __m512i plane0 =
            _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(x, pairs, set1('0')), bare, set1('\r'));
        const __m512i plane1 = _mm512_mask_mov_epi8(set1('x'), bare, set1('\n'));
        __m512i high, low;
        hex_digits_of(codes, high, low);
        // The slots each byte keeps, a bit each.
        __m512i keep = _mm512_maskz_mov_epi8(taken & ~dropped, set1(0x01));
        keep = _mm512_mask_mov_epi8(keep, bare, set1(0x03));
        keep = _mm512_mask_mov_epi8(keep, seconds, set1(0x0F));
        keep = _mm512_mask_mov_epi8(keep, firsts | commas, set1(0x1F));
        unsigned n = 0;
        for (unsigned v = 0; v < 5; ++v) {
            __m512i y = _mm512_permutex2var_epi8(plane0, _mm512_load_si512(SLOTS.first[v]), plane1);
            y = _mm512_mask_mov_epi8(
                y, SLOTS.digits[v],
                _mm512_permutex2var_epi8(high, _mm512_load_si512(SLOTS.digit[v]), low));
            y = _mm512_mask_mov_epi8(y, SLOTS.commas[v], set1(','));
            const __mmask64 kept = _mm512_test_epi8_mask(
                _mm512_mask_permutexvar_epi8(keep, ~__mmask64{0}, _mm512_load_si512(SLOTS.lane[v]),
                                             keep),
                _mm512_load_si512(SLOTS.bit[v]));
            _mm512_storeu_si512(dst + n, _mm512_maskz_compress_epi8(kept, y));
            n += static_cast<unsigned>(std::popcount(kept));
        }
        return n;
    }

    // brisel's windows of valid pairs: whether it takes them in one way at
    // this level (measured faster than the general one), and that way's
    // routines.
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
