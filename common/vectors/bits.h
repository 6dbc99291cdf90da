// What the levels share: the bit arithmetic of the masks, and the tables of
// the conversions that every level reads the same way.
#ifndef VECTORS_BITS_H
#define VECTORS_BITS_H

#include "levels.h"

#include "sjis_code.h"

#include <cstdint>
#include <type_traits>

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
//
// The carry is the one thing a window waits for from the one before, so it
// is kept out of the compares that make starts: a compiler may fold the
// AND below into the compare as its mask (AVX-512), which puts a move to
// a mask register and a compare on that path (1.3x the time of pennick's
// loop). starts is made a general register's value before it is ANDed.
constexpr std::uint64_t taken_bits(std::uint64_t starts, bool& carry) {
    constexpr std::uint64_t even = 0x5555555555555555u;
#if defined(__GNUC__)
    if (!std::is_constant_evaluated()) __asm__("" : "+r"(starts));
#endif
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

// The bytes of the window p that are rare lead bytes (is_rare_lead), by
// the masks of level V.
template <class V> std::uint64_t rare_leads(const unsigned char* p) {
    return V::in_range(p, 0x85, 0x88) | V::in_range(p, 0xEB, 0xFC);
}

// varnhold's jis_bytes_checked by the masks of level V: jis_bytes, then of
// its pairs the seconds that are no trail byte and the firsts whose lead
// byte is a rare one. The levels that make a mask in a few steps take this
// form.
template <class V>
void jis_bytes_checked_by_masks(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                                unsigned char* w, std::uint64_t& bad, std::uint64_t& rare) {
    V::jis_bytes(p, firsts, seconds, w);
    bad = seconds & ~V::sjis_trails(p);
    rare = firsts & rare_leads<V>(p);
}

// The marks of a Shift_JIS window whose pairs are converted in one step
// when all of them are valid and none needs a report (brisel): its lead
// bytes, the bytes that are no trail byte, the lead bytes of the pairs
// that may need a report of their row (0x85..0x87, 0xEB..0xFC, and 0x88
// before a byte below 0x9F: rows 9..15 and 85 on), the shift codes
// KANJI_IN and KANJI_OUT, its CRs and its LFs. Reads p[0..64].
struct sjis_window_marks {
    std::uint64_t leads, no_trails, rare_leads, shift_codes, crs, lfs;
};

// Each byte value's marks as bits, for the levels that look them up.
enum sjis_mark_bit : unsigned char {
    MARK_LEAD = 0x01,
    MARK_NO_TRAIL = 0x02,
    MARK_RARE_LEAD = 0x04,
    MARK_SHIFT_CODE = 0x08,
    MARK_CR = 0x10,
    MARK_LF = 0x20,
    MARK_LEAD_88 = 0x40, // rare before a byte below 0x9F
};
constexpr unsigned char sjis_mark_bits(unsigned b) {
    unsigned m = 0;
    if (is_sjis_lead(b)) m |= MARK_LEAD;
    if (!is_sjis_trail(b)) m |= MARK_NO_TRAIL;
    if (is_rare_lead(b) && b != 0x88) m |= MARK_RARE_LEAD;
    if (b == 0x88) m |= MARK_LEAD_88;
    if (b == KANJI_IN || b == KANJI_OUT) m |= MARK_SHIFT_CODE;
    if (b == '\r') m |= MARK_CR;
    if (b == '\n') m |= MARK_LF;
    return static_cast<unsigned char>(m);
}

// The JIS row byte of a lead byte s1 with a trail byte below 0x9F (one more
// from 0x9F on), by the low seven bits of s1, for the lead bytes (all of
// them 0x81 and above).
struct byte_table128 {
    alignas(64) unsigned char of[128];
};
inline constexpr byte_table128 JIS_ROW_BYTES = [] {
    byte_table128 t{};
    for (unsigned i = 0; i < 128; ++i)
        t.of[i] = static_cast<unsigned char>(
            sjis_to_jis(static_cast<std::uint16_t>((0x80 | i) << 8 | 0x9E)) >> 8);
    return t;
}();

// The cell bytes of the trail bytes 0x80 and above, by the low seven bits
// of s2 - 0x1F (which differ for all of them): below 0x80 the cell byte is
// s2 - 0x1F itself.
inline constexpr byte_table128 JIS_HIGH_CELL_BYTES = [] {
    byte_table128 t{};
    for (unsigned s2 = 0x80; s2 < 0x100; ++s2)
        t.of[(s2 - 0x1F) & 0x7F] = jis_cell_byte(static_cast<unsigned char>(s2));
    return t;
}();

// sjis_marks by the compares of level V.
template <class V> void sjis_marks_by_compares(const unsigned char* p, sjis_window_marks& m) {
    m.leads = V::sjis_leads(p);
    m.no_trails = ~V::sjis_trails(p);
    m.rare_leads = V::in_range(p, 0x85, 0x87) | V::in_range(p, 0xEB, 0xFC) |
                   (V::eq(p, 0x88) & ~V::in_range(p + 1, 0x9F, 0xFF));
    m.shift_codes = V::in_range(p, KANJI_IN, KANJI_OUT);
    m.crs = V::eq(p, '\r');
    m.lfs = V::eq(p, '\n');
}

#endif
