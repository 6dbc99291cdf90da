#ifndef DELLMOOR_H
#define DELLMOOR_H

#include "filter_stream.h"
#include "input_report.h"

// Its input's CRs: one is dropped where an LF follows it.
inline constexpr cr_rule DELLMOOR_RULE = cr_rule::before_lf;

// What it reports about its input (input_report::kinds), in this order.
enum dellmoor_report : unsigned char {
    DELLMOOR_BAD_ESCAPE,        // the escape that stopped the run
    DELLMOOR_BACKSLASH_DROPPED, // a backslash at the end
    DELLMOOR_ESCAPE_CUT_OFF,    // a backslash and an x, and perhaps a digit, at the end
    DELLMOOR_REPORT_KINDS
};
extern const report_texts DELLMOOR_REPORTS;

// The status of a run that stopped at a malformed kana escape.
inline constexpr int DELLMOOR_SYNTAX_ERROR = 255;

// Kana escapes back to half-width katakana bytes. Returns 0 at the end of
// the input, or DELLMOOR_SYNTAX_ERROR after writing the syntax error
// message to the output. The plain byte-at-a-time loop: the reference for
// the bulk one.
int dellmoor_filter(in_stream& in, out_stream& out);

// The same output and status, converted on the stream buffers in bulk at
// the active vector level; fills in.report.
int dellmoor_filter_bulk(in_stream& in, out_stream& out);

#endif
