#ifndef QUENDAL_H
#define QUENDAL_H

#include "filter_stream.h"

// Shift-coded JIS text to Shift_JIS text. Returns the status of the run.
// The plain byte-at-a-time loop: the reference for the bulk one.
int quendal_filter(in_stream& in, out_stream& out);

// The same output, converted on the stream buffers in bulk at the active
// vector level; fills in.report.
int quendal_filter_bulk(in_stream& in, out_stream& out);

#endif
