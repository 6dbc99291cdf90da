// The bulk driver: one loop that runs a program's conversion on the stream
// buffers, a window of 64 bytes at a time, with the program's step for
// everything a window does not take.
//
// A program gives a struct of these things (its kernel):
//   state                       its state, with an input_report named report;
//   step(s, c, at, out)         one byte of the translated input through the
//                               state machine (at: its offset), handing
//                               its output to out.put; false stops the run;
//   window<V>(s, w)             the 64 bytes at w.p converted at level V and
//                               written from w.o on; gives the number of
//                               bytes it took, 0 when the next byte must go
//                               through the step;
//   held(s, at)                 true when a byte read is held (the first
//                               byte of a pair, a backslash of an escape,
//                               one whose report waits on the bytes after
//                               it), with its offset in at;
//   finish(s, out)              the end of the input: a byte still held
//                               (dropped, or counted as a misfit);
// and the constants rule (its CR convention), MAX_WINDOW_OUT (the most
// bytes one window writes past w.o, stray bytes of a copy included),
// WINDOW_READ (the most bytes a window reads from w.p on), EVIDENCE (the
// checks of code_evidence.h that look for text in another code),
// BAD_CODES_TEXT, NO_ROW_TEXT, EMPTY_ROW_TEXT, MISFIT_TEXT and
// DROPPED_TEXT (the words of its reports, or null), STOP_STATUS (the
// status of a run the step stopped) and LINE_REPORTS (whether the loop
// counts the lines of its reports in a regular file too).
//
// The driver gives each report its line: it counts the LFs of every block,
// and keeps the line of a byte held at the end of a block, whose report
// may come in a later one. Without LINE_REPORTS it counts them only in a
// pipe: from a regular file the lines of the places reported are read
// afterwards (a program whose reports are rare and whose loop is cheap).
//
// The input comes as read (in_stream::refill_raw): no separate pass takes
// out the CRs. A window sees the CRs and keeps a CR LF as it stands; it
// gives back to the step whatever it cannot keep that way. The driver hands
// the step the translated bytes: under cr_rule::before_lf a CR followed by
// an LF is dropped, under cr_rule::every every CR.
//
// Output: windows and steps write into the output buffer through a local
// pointer; once a block is full, exactly one block is written. To a
// terminal, what is converted is written before each read, so the user
// sees it as soon as it exists.
#ifndef BULK_DRIVER_H
#define BULK_DRIVER_H

#include "byte_vectors.h"
#include "filter_stream.h"
#include "sjis_code.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether the loop converts whole windows. A build may leave them out
// (FILTER_BYTE_STEPS) and take every byte through the step: on a 32-bit
// processor without vector registers the windows' 64-bit masks cost more
// than they save (MS-DOS).
#ifdef FILTER_BYTE_STEPS
inline constexpr bool BULK_WINDOWS = false;
#else
inline constexpr bool BULK_WINDOWS = true;
#endif

// Where a window reads and writes.
struct window_io {
    const unsigned char* p; // the window; p[-1] is readable when prev_cr may be asked
    unsigned char* o;       // the output position
    std::uint64_t at;       // file offset of p[0]
    bool prev_cr;           // the byte before p[0] in the file is a CR
};

// The LFs among lfs, those of a window, that have no CR before them, crs
// being its CRs.
inline std::uint64_t lfs_without_cr(std::uint64_t lfs, std::uint64_t crs, const window_io& w) {
    return lfs & ~(crs << 1 | (w.prev_cr ? 1u : 0u));
}

// A window never ends between the CR and the LF of a line end: when the n
// bytes it takes end in a CR and an LF comes next, the LF is written at o
// and taken too. Gives the bytes taken.
inline unsigned take_line_end(const window_io& w, unsigned char*& o, unsigned n) {
    if (w.p[n - 1] != '\r' || w.p[n] != '\n') return n;
    *o++ = '\n';
    return n + 1;
}

// The 64 bytes of a window copied as they stand, with the LF of a CR LF
// after them. Gives the bytes taken.
inline unsigned copy_window(window_io& w) {
    std::memcpy(w.o, w.p, WINDOW);
    w.o += WINDOW;
    return take_line_end(w, w.o, WINDOW);
}

// The step's output: the same bytes as out_stream::put, through a local
// pointer (a byte store through out.buf could alias out.len).
struct bulk_out {
    unsigned char* o;
    void put(unsigned char c) {
        if (c == '\n') *o++ = '\r';
        *o++ = c;
    }
};

// The LFs of the n bytes at p.
template <class V> std::uint64_t count_lfs(const unsigned char* p, std::size_t n) {
    std::uint64_t lfs = 0;
    std::size_t i = 0;
    for (; i + WINDOW <= n; i += WINDOW)
        lfs += static_cast<std::uint64_t>(std::popcount(V::eq(p + i, '\n')));
    for (; i < n; ++i)
        lfs += p[i] == '\n' ? 1 : 0;
    return lfs;
}

// Reads before a window must leave room for its read-ahead, and the
// output buffer room for its output.
template <class K> constexpr bool kernel_fits() {
    return K::WINDOW_READ <= 2 * WINDOW + 8 && K::MAX_WINDOW_OUT <= OUT_SLACK - 64;
}

// Counts n codes of a window, the first of which begins at bit first of
// the window at offset at.
inline void count_codes(code_count& c, std::uint64_t n, unsigned first, std::uint64_t at) {
    if (n == 0) return;
    if (c.count == 0) c.first_offset = at + first;
    c.count += n;
}

// Counts the codes of a window at the bits of codes; the window begins at
// offset at.
inline void count_codes(code_count& c, std::uint64_t codes, std::uint64_t at) {
    if (codes != 0)
        count_codes(c, static_cast<std::uint64_t>(std::popcount(codes)),
                    static_cast<unsigned>(std::countr_zero(codes)), at);
}

// The lead bytes of the window p whose pairs may lie outside the rows of
// JIS X 0208 that hold characters: 0x85..0x88 (rows 9..15, and 16 of
// 0x88's trail bytes 0x9F on) and 0xEB..0xFC (rows 85..94 and past 94).
template <class V> std::uint64_t rare_leads(const unsigned char* p) {
    return V::in_range(p, 0x85, 0x88) | V::in_range(p, 0xEB, 0xFC);
}

// Counts the pairs of a window whose trail byte is no trail byte (bit i of
// bad for the trail byte p[i], bad_last for a pair whose trail byte is
// p[64]), and the valid pairs among firsts (the lead bytes of the pairs
// taken, bit 63 for one whose trail byte is p[64]) whose lead byte is one
// of rare (rare_leads) and whose row is past JIS X 0208 (lead bytes
// 0xF0..0xFC) or one it leaves empty, for the report; the window p begins
// at offset at.
inline void count_pair_reports(input_report& r, std::uint64_t bad, bool bad_last,
                               std::uint64_t firsts, std::uint64_t rare, const unsigned char* p,
                               std::uint64_t at) {
    const std::uint64_t bad_leads = bad >> 1 | (bad_last ? std::uint64_t{1} << 63 : 0);
    rare &= firsts & ~bad_leads;
    if ((bad_leads | rare) == 0) return; // nearly every window
    count_codes(r.bad, bad_leads, at);
    std::uint64_t no_row = 0;
    std::uint64_t empty_row = 0;
    for (; rare != 0; rare &= rare - 1) {
        // Of the valid pairs of these lead bytes, those of 0x88 from trail
        // byte 0x9F on are row 16, of kanji.
        const unsigned i = static_cast<unsigned>(std::countr_zero(rare));
        if (p[i] == 0x88 && p[i + 1] >= 0x9F) continue;
        (p[i] >= 0xF0 ? no_row : empty_row) |= std::uint64_t{1} << i;
    }
    count_codes(r.no_row, no_row, at);
    count_codes(r.empty_row, empty_row, at);
}

// The loop itself, at level V.
template <class K, class V> inline int bulk_loop(in_stream& in, out_stream& out) {
    static_assert(kernel_fits<K>(), "a window reads or writes more than the buffers allow");
    // Windows run while this much of the block is left, so that every byte
    // a window reads is a byte of the block.
    constexpr std::ptrdiff_t READ_AHEAD = 2 * WINDOW + 8;
    typename K::state s{};
    input_report& report = s.report;
    report.bad_codes_text = K::BAD_CODES_TEXT;
    report.no_row_text = K::NO_ROW_TEXT;
    report.empty_row_text = K::EMPTY_ROW_TEXT;
    report.misfit_text = K::MISFIT_TEXT;
    report.dropped_text = K::DROPPED_TEXT;
    report.evidence = evidence_for(K::EVIDENCE);
    // Output to a terminal is written as converted.
    const bool terminal = out.limit < STREAM_BLOCK;
    std::uint64_t lines_before = 0; // LFs in the blocks before this one
    std::uint64_t held_line = 0;    // the line of the byte held at the end of the last block
    const bool count_lines = K::LINE_REPORTS || !in.in_file;
    int status = 0;
    for (;;) {
        if (in.cur == in.end) {
            // What is converted goes out while the loop waits for input.
            if (!in.ready()) out.nudge();
            if (!in.refill_raw()) break;
        }
        const unsigned char* const b = in.buf;
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        const std::uint64_t base = in.buf_offset;
        if (K::EVIDENCE != 0 && evidence_open(report.evidence)) {
            // Windows of bytes below 0x80 other than ESC and KANJI_IN
            // are skipped at the speed of the vector level.
            const unsigned char* q = p;
            if (evidence_at_rest(report.evidence))
                while (e - q >= static_cast<std::ptrdiff_t>(WINDOW) &&
                       (V::in_range(q, 0x80, 0xFF) | V::eq(q, 0x1B) | V::eq(q, KANJI_IN)) == 0)
                    q += WINDOW;
            scan_evidence(report.evidence, q, static_cast<std::size_t>(e - q));
        }
        unsigned char* o = out.buf + out.len;
        // Kept here: out.buf is read again after every byte stored.
        unsigned char* o_full = out.buf + STREAM_BLOCK;
        while (p != e) {
            if (o >= o_full) {
                out.len = static_cast<std::size_t>(o - out.buf);
                out.flush_block();
                o = out.buf + out.len;
                o_full = out.buf + STREAM_BLOCK;
            }
            if (BULK_WINDOWS && e - p >= READ_AHEAD) {
                window_io w{p, o, base + static_cast<std::uint64_t>(p - b),
                            p != b && p[-1] == '\r'};
                const unsigned took = K::template window<V>(s, w);
                o = w.o;
                if (took != 0) {
                    p += took;
                    continue;
                }
            }
            // One byte of the translated input through the step.
            unsigned char c = *p;
            if (c == '\r' && (K::rule == cr_rule::every || (p + 1 != e && p[1] == '\n'))) {
                // Dropped; the LF of a CR LF goes through the step with it,
                // as a window would take it for one whose CR is written.
                if (p + 1 == e || p[1] != '\n') {
                    ++p;
                    continue;
                }
                c = *++p;
            }
            bulk_out bo{o};
            const bool go_on = K::step(s, c, base + static_cast<std::uint64_t>(p - b), bo);
            o = bo.o;
            ++p;
            if (!go_on) {
                status = K::STOP_STATUS;
                break;
            }
        }
        out.len = static_cast<std::size_t>(o - out.buf);
        in.cur = p;
        // The line of a place: in this block, counted; before it, the byte
        // that was held at the end of the last block (the only byte of an
        // earlier block that a report of this one can point to). Where the
        // lines are not counted, 0: the report reads them from the file.
        auto line_of = [&](std::uint64_t at) -> std::uint64_t {
            if (!count_lines) return 0;
            if (at < base) return held_line;
            return lines_before + count_lfs<V>(b, static_cast<std::size_t>(at - base)) + 1;
        };
        for (code_count* c : {&report.bad, &report.no_row, &report.empty_row, &report.misfit})
            if (c->count != 0 && c->first_line == 0) c->first_line = line_of(c->first_offset);
        if (report.syntax_error && report.syntax_line == 0)
            report.syntax_line = line_of(report.syntax_offset);
        if (report.quote_opened && report.quote_line == 0)
            report.quote_line = line_of(report.quote_offset);
        if (status != 0) break;
        std::uint64_t held_at = 0;
        const bool held_here = K::held(s, held_at) && held_at >= base;
        if (count_lines) {
            const std::size_t n = static_cast<std::size_t>(e - b);
            const std::uint64_t block_lfs = count_lfs<V>(b, n);
            // The line of a byte held at the end of the block, from the
            // few LFs after it.
            if (held_here) {
                const std::size_t i = static_cast<std::size_t>(held_at - base);
                held_line = lines_before + block_lfs - count_lfs<V>(b + i, n - i) + 1;
            }
            lines_before += block_lfs;
        } else if (held_here) {
            held_line = line_of(held_at);
        }
        out.flush_block();
        if (terminal) out.flush();
    }
    if (status == 0) {
        if (std::uint64_t at = 0; K::held(s, at)) report.dropped_line = held_line;
        bulk_out bo{out.buf + out.len};
        K::finish(s, bo);
        out.len = static_cast<std::size_t>(bo.o - out.buf);
        // A count that finish began is of the byte held.
        if (report.misfit.count != 0 && report.misfit.first_line == 0)
            report.misfit.first_line = held_line;
    }
    report.lfs = status == 0 ? lines_before : 0; // a run stopped did not read to the end
    in.report = report;
    return status;
}

// The bulk loop of kernel K at the active level, compiled once per level.
template <class K> int bulk_filter(in_stream& in, out_stream& out) {
    return at_active_level([&](auto v) { return bulk_loop<K, decltype(v)>(in, out); });
}

#endif
