#ifndef DELLMOOR_H
#define DELLMOOR_H

#include "filter_stream.h"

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
