#ifndef QUENDAL_H
#define QUENDAL_H

#include "filter_stream.h"

// Shift-coded JIS text to Shift_JIS text. Returns the status of the run.
int quendal_filter(in_stream& in, out_stream& out);

#endif
