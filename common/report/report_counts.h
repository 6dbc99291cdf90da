// The counting of reports in the bulk loops: the kinds met in a window of
// 64 bytes at once, and the line of each place, kept as the loop reads
// (bulk_driver.h).
#ifndef REPORT_COUNTS_H
#define REPORT_COUNTS_H

#include "byte_vectors.h"
#include "input_report.h"
#include "sjis_code.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Counts those of a window at the bits of codes; the window begins at
// offset at.
inline void count_codes(code_count& c, std::uint64_t codes, std::uint64_t at) {
    if (codes != 0)
        note_codes(c, static_cast<std::uint64_t>(std::popcount(codes)),
                   at + static_cast<unsigned>(std::countr_zero(codes)));
}

// The kinds of a program that reads Shift_JIS pairs for its pairs: indexes
// into input_report::kinds.
struct pair_kinds {
    std::size_t bad;       // pairs whose second byte is no trail byte
    std::size_t no_row;    // pairs of lead byte 0xF0..0xFC: no row of JIS X 0208
    std::size_t empty_row; // pairs of rows 9..15 and 85..94, which JIS X 0208 leaves empty
};

// Counts a pair, whose lead byte is at offset at, by its JIS code jis.
inline void count_pair(input_report& r, pair_kinds k, std::uint16_t jis, std::uint64_t at) {
    if (jis == 0)
        note_code(r.kinds[k.bad], at);
    else if (jis >> 8 > 0x7E)
        note_code(r.kinds[k.no_row], at);
    else if (is_empty_jis_row(jis >> 8))
        note_code(r.kinds[k.empty_row], at);
}

// Counts the pairs of a window whose trail byte is no trail byte (bit i of
// bad for the trail byte p[i], bad_last for a pair whose trail byte is
// p[64]), and the valid pairs among firsts (the lead bytes of the pairs
// taken, bit 63 for one whose trail byte is p[64]) whose lead byte is one
// of rare (rare_leads) and whose row is past JIS X 0208 (lead bytes
// 0xF0..0xFC) or one it leaves empty; the window p begins at offset at.
inline void count_pair_reports(input_report& r, pair_kinds k, std::uint64_t bad, bool bad_last,
                               std::uint64_t firsts, std::uint64_t rare, const unsigned char* p,
                               std::uint64_t at) {
    const std::uint64_t bad_leads = bad >> 1 | (bad_last ? std::uint64_t{1} << 63 : 0);
    rare &= firsts & ~bad_leads;
    if ((bad_leads | rare) == 0) return; // nearly every window
    count_codes(r.kinds[k.bad], bad_leads, at);
    std::uint64_t no_row = 0;
    std::uint64_t empty_row = 0;
    for (; rare != 0; rare &= rare - 1) {
        // Of the valid pairs of these lead bytes, those of 0x88 from trail
        // byte 0x9F on are row 16, of kanji.
        const unsigned i = static_cast<unsigned>(std::countr_zero(rare));
        if (p[i] == 0x88 && p[i + 1] >= 0x9F) continue;
        (p[i] >= 0xF0 ? no_row : empty_row) |= std::uint64_t{1} << i;
    }
    count_codes(r.kinds[k.no_row], no_row, at);
    count_codes(r.kinds[k.empty_row], empty_row, at);
}

// The LFs of the n bytes at p.
template <class V> std::uint64_t count_lfs(const unsigned char* p, std::size_t n) {
    std::uint64_t lfs = 0;
    std::size_t i = 0;
    // Four windows a round: the loop's own count, compare and branch once
    // for every four.
    for (std::uint64_t a = 0, b = 0, c = 0, d = 0;; i += 4 * WINDOW) {
        if (i + 4 * WINDOW > n) {
            lfs = a + b + c + d;
            break;
        }
        a += static_cast<std::uint64_t>(std::popcount(V::eq(p + i, '\n')));
        b += static_cast<std::uint64_t>(std::popcount(V::eq(p + i + WINDOW, '\n')));
        c += static_cast<std::uint64_t>(std::popcount(V::eq(p + i + 2 * WINDOW, '\n')));
        d += static_cast<std::uint64_t>(std::popcount(V::eq(p + i + 3 * WINDOW, '\n')));
    }
    for (; i + WINDOW <= n; i += WINDOW)
        lfs += static_cast<std::uint64_t>(std::popcount(V::eq(p + i, '\n')));
    for (; i < n; ++i)
        lfs += p[i] == '\n' ? 1 : 0;
    return lfs;
}

// The lines of the places of a report, as the loop reads its blocks: it
// counts the LFs of every block, and keeps the line of a byte held at the
// end of a block, whose report may come in a later one. In a regular file
// the count is needed only until the kinds of until (bits of kinds
// indexes) all have their places: it stops there, and a place noted later
// keeps line 0, which the report reads from the file (the same line).
// In a pipe every LF is counted, for the end at a Ctrl-Z too.
struct report_lines {
    bool counting;
    unsigned until;           // the kinds whose places end the count
    std::uint64_t before = 0; // LFs in the blocks before this one
    std::uint64_t held = 0;   // the line of the byte held at the end of the last block

    report_lines(bool in_file, unsigned kinds)
        : counting(!in_file || kinds != 0), until(in_file ? kinds : ~0u) {}

    // The line of offset at, in the block at b that begins at offset base;
    // before it, only the byte held at the end of the last block can be.
    template <class V>
    std::uint64_t line_of(const unsigned char* b, std::uint64_t base, std::uint64_t at) const {
        if (!counting) return 0;
        if (at < base) return held;
        return before + count_lfs<V>(b, static_cast<std::size_t>(at - base)) + 1;
    }

    // Gives each place of r noted in the block at b its line.
    template <class V> void place(input_report& r, const unsigned char* b, std::uint64_t base) {
        for (code_count& c : r.kinds)
            if (c.placed && c.first_line == 0) c.first_line = line_of<V>(b, base, c.first_offset);
    }

    // The block at b of n bytes, beginning at offset base, is done; a byte
    // at offset held_at is held at its end when held_here.
    template <class V>
    void end_block(const input_report& r, const unsigned char* b, std::size_t n, std::uint64_t base,
                   bool held_here, std::uint64_t held_at) {
        if (!counting) return;
        if (all_placed(r)) {
            counting = false;
            held = 0;
            return;
        }
        const std::uint64_t block_lfs = count_lfs<V>(b, n);
        // The line of a byte held at the end of the block, from the few
        // LFs after it.
        if (held_here) {
            const std::size_t i = static_cast<std::size_t>(held_at - base);
            held = before + block_lfs - count_lfs<V>(b + i, n - i) + 1;
        }
        before += block_lfs;
    }

    // Whether every kind of until has its place and line.
    bool all_placed(const input_report& r) const {
        for (unsigned k = 0; k < REPORT_KINDS; ++k)
            if (((until >> k) & 1) != 0 && r.kinds[k].first_line == 0) return false;
        return (until >> REPORT_KINDS) == 0;
    }

    // After the end of the input: a place noted then is the byte held.
    void place_held(input_report& r) const {
        for (code_count& c : r.kinds)
            if (c.placed && c.first_line == 0) c.first_line = held;
    }
};

#endif
