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
// STOP_STATUS (the status of a run the step stopped) and LINE_KINDS (the
// kinds, bits of their indexes, whose places end the count of the lines in
// a regular file).
//
// The driver gives each place reported its line (report_lines of
// report_counts.h). In a pipe it counts every line; in a regular file
// only until every kind of LINE_KINDS has its place (0: never), and the
// lines of the places noted after that are read from the file afterwards.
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
#include "report_counts.h"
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

// take_line_end for a window that takes its 64 bytes, whose CRs are crs:
// the CR of the last byte read from the mask.
inline unsigned take_line_end_of_window(const window_io& w, unsigned char*& o, std::uint64_t crs) {
    if ((crs >> 63) == 0 || w.p[WINDOW] != '\n') return WINDOW;
    *o++ = '\n';
    return WINDOW + 1;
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

// Reads before a window must leave room for its read-ahead, and the
// output buffer room for its output.
template <class K> constexpr bool kernel_fits() {
    return K::WINDOW_READ <= 2 * WINDOW + 8 && K::MAX_WINDOW_OUT <= OUT_SLACK - 64;
}

// The loop itself, at level V.
template <class K, class V> inline int bulk_loop(in_stream& in, out_stream& out) {
    static_assert(kernel_fits<K>(), "a window reads or writes more than the buffers allow");
    // Windows run while this much of the block is left, so that every byte
    // a window reads is a byte of the block.
    constexpr std::ptrdiff_t READ_AHEAD = 2 * WINDOW + 8;
    typename K::state s{};
    input_report& report = s.report;
    report.evidence = evidence_for(K::EVIDENCE);
    // Output to a terminal is written as converted.
    const bool terminal = out.limit < STREAM_BLOCK;
    report_lines lines{in.in_file, K::LINE_KINDS};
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
        lines.place<V>(report, b, base);
        if (status != 0) break;
        std::uint64_t held_at = 0;
        const bool held_here = K::held(s, held_at) && held_at >= base;
        lines.end_block<V>(report, b, static_cast<std::size_t>(e - b), base, held_here, held_at);
        out.flush_block();
        if (terminal) out.flush();
    }
    if (status == 0) {
        bulk_out bo{out.buf + out.len};
        K::finish(s, bo);
        out.len = static_cast<std::size_t>(bo.o - out.buf);
        lines.place_held(report);
    }
    // The LFs of a pipe, for the line of a Ctrl-Z that ended it; a regular
    // file's are read from it, and a run stopped did not read to the end.
    report.lfs = status == 0 && !in.in_file ? lines.before : 0;
    in.report = report;
    return status;
}

// The bulk loop of kernel K at the active level, compiled once per level.
template <class K> int bulk_filter(in_stream& in, out_stream& out) {
    return at_active_level([&](auto v) { return bulk_loop<K, decltype(v)>(in, out); });
}

#endif
