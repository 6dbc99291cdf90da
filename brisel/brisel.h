#ifndef BRISEL_H
#define BRISEL_H

#include "filter_stream.h"

// Shift_JIS text to shift-coded JIS text. Returns the status of the run.
// The plain byte-at-a-time loop: the reference for the bulk one.
int brisel_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffers in bulk at the active
// vector level; fills in.report.
int brisel_filter_bulk(in_stream& in, out_stream& out);

#endif
