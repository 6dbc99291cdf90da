#ifndef VARNHOLD_H
#define VARNHOLD_H

#include "filter_stream.h"

#include <cstddef>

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
