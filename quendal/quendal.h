#ifndef QUENDAL_H
#define QUENDAL_H

#include "filter_stream.h"
#include "input_report.h"

// Its input's CRs: one is dropped where an LF follows it.
inline constexpr cr_rule QUENDAL_RULE = cr_rule::before_lf;

// What it reports about its input (input_report::kinds), in this order.
enum quendal_report : unsigned char {
    QUENDAL_BAD_CODES,    // a JIS code with a byte outside 0x21..0x7E, written as 00 00
    QUENDAL_BYTE_DROPPED, // the first byte of a JIS code, held at the end
    QUENDAL_REPORT_KINDS
};
extern const report_texts QUENDAL_REPORTS;

// Shift-coded JIS text to Shift_JIS text. Returns the status of the run.
// The plain byte-at-a-time loop: the reference for the bulk one.
int quendal_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffers in bulk at the active
// vector level; fills in.report.
int quendal_filter_bulk(in_stream& in, out_stream& out);

#endif
