#ifndef VARNHOLD_H
#define VARNHOLD_H

#include "filter_stream.h"
#include "input_report.h"

#include <cstddef>

// Its input's CRs: every one is dropped.
inline constexpr cr_rule VARNHOLD_RULE = cr_rule::every;

// What it reports about its input (input_report::kinds), in this order.
enum varnhold_report : unsigned char {
    VARNHOLD_BAD_PAIRS,  // a lead byte whose next byte is no trail byte, written as 0x00,0x00
    VARNHOLD_NO_ROW,     // a pair of lead byte 0xF0..0xFC
    VARNHOLD_EMPTY_ROW,  // a pair of a row that JIS X 0208 leaves empty
    VARNHOLD_HIGH_BYTES, // a single byte above 0x7F, copied
    VARNHOLD_LEAD_DROPPED,
    VARNHOLD_OPEN_QUOTE, // the double quote that opened the string left open at the end
    // Where a C source loses its meaning: the last pair of a string that
    // ends a chunk, whose comma stands before the closing quote; a string
    // with no pair, whose quotes go all the same; a pair right after
    // another outside quotes, their constants with no comma between.
    VARNHOLD_EDGE_COMMA,
    VARNHOLD_UNQUOTED_STRING,
    VARNHOLD_GLUED_PAIRS,
    VARNHOLD_REPORT_KINDS
};
extern const report_texts VARNHOLD_REPORTS;

// The line buffer: a chunk of at most LINE_BUFFER - 1 bytes, so that the
// chunk and a terminating 0x00 fit it.
inline constexpr std::size_t LINE_BUFFER = 1024;

// Shift_JIS text to text of hexadecimal byte constants, read a line at a
// time (input with every CR dropped). Returns the status of the run.
// The plain loop over the line buffer: the reference for the bulk one.
int varnhold_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffer in bulk.
int varnhold_filter_bulk(in_stream& in, out_stream& out);

#endif
