#ifndef BRISEL_H
#define BRISEL_H

#include "filter_stream.h"
#include "input_report.h"

// Its input's CRs: one is dropped where an LF follows it.
inline constexpr cr_rule BRISEL_RULE = cr_rule::before_lf;

// What it reports about its input (input_report::kinds), in this order.
enum brisel_report : unsigned char {
    BRISEL_BAD_PAIRS,   // a lead byte whose next byte is no trail byte, written as 00 00
    BRISEL_NO_ROW,      // a pair of lead byte 0xF0..0xFC
    BRISEL_EMPTY_ROW,   // a pair of a row that JIS X 0208 leaves empty
    BRISEL_SHIFT_CODES, // a byte 0x0E or 0x0F of the input, copied
    BRISEL_LEAD_DROPPED,
    BRISEL_REPORT_KINDS
};
extern const report_texts BRISEL_REPORTS;

// Shift_JIS text to shift-coded JIS text. Returns the status of the run.
// The plain byte-at-a-time loop: the reference for the bulk one.
int brisel_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffers in bulk at the active
// vector level; fills in.report.
int brisel_filter_bulk(in_stream& in, out_stream& out);

#endif
