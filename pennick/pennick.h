#ifndef PENNICK_H
#define PENNICK_H

#include "filter_stream.h"

// Shift_JIS text to text with every single-byte half-width katakana written
// as a kana escape. Returns the status of the run.
// The plain byte-at-a-time loop: the reference for the bulk one.
int pennick_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffers in bulk at the active
// vector level; fills in.report.
int pennick_filter_bulk(in_stream& in, out_stream& out);

#endif
