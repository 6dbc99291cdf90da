// The bulk driver: one loop that runs a program's conversion on the stream
// buffers, a window of 64 bytes at a time, with the program's step for
// everything a window does not take.
//
// A program gives a struct of three things (its kernel):
//   state                       its state, with an input_report named report;
//   step(s, c, at, out)         one byte of the translated input through the
//                               state machine (at: its file offset), handing
//                               its output to out.put; false stops the run;
//   window<V>(s, w)             the 64 bytes at w.p converted at level V and
//                               written from w.o on; gives the number of
//                               bytes it took, 0 when the next byte must go
//                               through the step;
//   finish(s, out)              the end of the input: a byte still held;
// and the constants rule (its CR convention), MAX_WINDOW_OUT (the most
// bytes one window writes past w.o, stray bytes of a copy included),
// WINDOW_READ (the most bytes a window reads from w.p on), CHECKS_UTF8
// (whether to look for UTF-8 read as Shift_JIS by mistake), BAD_CODES_TEXT
// and DROPPED_TEXT (the words of its reports, or null), STOP_STATUS
// (the status of a run the step stopped) and COUNTS_LINES (whether its
// reports give line numbers, for which the driver counts the LFs of each
// block until the first report has its line).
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

#include <bit>
#include <cstddef>
#include <cstdint>

// Where a window reads and writes.
struct window_io {
    const unsigned char* p; // the window; p[-1] is readable when prev_cr may be asked
    unsigned char* o;       // the output position
    std::uint64_t at;       // file offset of p[0]
    bool prev_cr;           // the byte before p[0] in the file is a CR
};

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

// Counts the pairs of a window whose trail byte is no trail byte (bit i of
// bad for the trail byte p[i], bad_last for a pair whose trail byte is
// p[64]), for the report; the window begins at offset at.
inline void count_bad_trails(input_report& r, std::uint64_t bad, bool bad_last, std::uint64_t at) {
    if (bad == 0 && !bad_last) return;
    const unsigned first_lead = bad != 0 ? static_cast<unsigned>(std::countr_zero(bad)) - 1
                                         : static_cast<unsigned>(WINDOW - 1);
    if (r.bad_codes == 0) r.first_offset = at + first_lead;
    r.bad_codes += static_cast<std::uint64_t>(std::popcount(bad)) + (bad_last ? 1 : 0);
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
    report.dropped_text = K::DROPPED_TEXT;
    const bool terminal = out.limit < STREAM_BLOCK;
    // Output to a terminal is written as converted, with nothing read ahead.
    if (terminal) in.may_read_ahead = false;
    std::uint64_t lines_before = 0; // LFs in the blocks before this one
    int status = 0;
    while (in.cur != in.end || in.refill_raw()) {
        const unsigned char* const b = in.buf;
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        const std::uint64_t base = in.buf_offset;
        if (K::CHECKS_UTF8 && base == 0 && e - b >= 3 && b[0] == 0xEF && b[1] == 0xBB &&
            b[2] == 0xBF)
            report.looks_utf8 = true; // a UTF-8 byte-order mark
        unsigned char* o = out.buf + out.len;
        while (p != e) {
            if (o >= out.buf + STREAM_BLOCK) {
                out.len = static_cast<std::size_t>(o - out.buf);
                out.flush_block();
                o = out.buf + out.len;
            }
            if (e - p >= READ_AHEAD) {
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
            const unsigned char c = *p;
            if (c == '\r' && (K::rule == cr_rule::every || (p + 1 != e && p[1] == '\n'))) {
                ++p;
                continue;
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
        // The lines of the first report, counted while they are wanted.
        const bool first_wanted = report.bad_codes != 0 && report.first_line == 0;
        const bool syntax_wanted = report.syntax_error && report.syntax_line == 0;
        if (first_wanted || syntax_wanted) {
            auto line_of = [&](std::uint64_t at) {
                if (at < base) return lines_before + 1; // a pair or escape begun in the last block
                return lines_before + count_lfs<V>(b, static_cast<std::size_t>(at - base)) + 1;
            };
            if (first_wanted) {
                report.first_line = line_of(report.first_offset);
                if (K::CHECKS_UTF8 && report.first_offset >= base)
                    report.looks_utf8 |=
                        utf8_covers(b, static_cast<std::size_t>(e - b),
                                    static_cast<std::size_t>(report.first_offset - base));
            }
            if (syntax_wanted) report.syntax_line = line_of(report.syntax_offset);
        }
        if (status != 0) break;
        if (K::COUNTS_LINES && report.first_line == 0)
            lines_before += count_lfs<V>(b, static_cast<std::size_t>(e - b));
        out.flush_block();
        if (terminal) out.flush();
    }
    if (status == 0) {
        bulk_out bo{out.buf + out.len};
        K::finish(s, bo);
        out.len = static_cast<std::size_t>(bo.o - out.buf);
    }
    in.report = report;
    return status;
}

#if defined(BYTE_VECTORS_X86)
// The loop compiled for each level: everything it calls is inlined into
// it, so the routines of the level inline too.
template <class K>
SSE2_TARGET __attribute__((flatten)) int bulk_loop_sse2(in_stream& in, out_stream& out) {
    return bulk_loop<K, sse2_vectors>(in, out);
}
template <class K>
AVX2_TARGET __attribute__((flatten)) int bulk_loop_avx2(in_stream& in, out_stream& out) {
    return bulk_loop<K, avx2_vectors>(in, out);
}
template <class K>
AVX512_TARGET __attribute__((flatten)) int bulk_loop_avx512(in_stream& in, out_stream& out) {
    return bulk_loop<K, avx512_vectors>(in, out);
}
#endif

// The bulk loop of kernel K at the active level.
template <class K> int bulk_filter(in_stream& in, out_stream& out) {
    switch (active_vector_level()) {
#if defined(BYTE_VECTORS_X86)
    case vector_level::avx512: return bulk_loop_avx512<K>(in, out);
    case vector_level::avx2: return bulk_loop_avx2<K>(in, out);
    case vector_level::sse2: return bulk_loop_sse2<K>(in, out);
#endif
    default: return bulk_loop<K, scalar_vectors>(in, out);
    }
}

#endif
