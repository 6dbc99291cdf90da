#ifndef PENNICK_H
#define PENNICK_H

#include "filter_stream.h"
#include "input_report.h"

// Its input's CRs: one is dropped where an LF follows it.
inline constexpr cr_rule PENNICK_RULE = cr_rule::before_lf;

// What it reports about its input (input_report::kinds), in this order.
enum pennick_report : unsigned char {
    // The backslash of an escape that dellmoor will take for a syntax
    // error, and stop there.
    PENNICK_DELLMOOR_STOPS,
    // A backslash at which dellmoor will not give back the input as it
    // stands.
    PENNICK_BACKSLASHES_LOST,
    PENNICK_REPORT_KINDS
};
extern const report_texts PENNICK_REPORTS;

// Shift_JIS text to text with every single-byte half-width katakana written
// as a kana escape. Returns the status of the run.
// The plain byte-at-a-time loop: the reference for the bulk one.
int pennick_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffers in bulk at the active
// vector level; fills in.report.
int pennick_filter_bulk(in_stream& in, out_stream& out);

#endif
