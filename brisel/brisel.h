#ifndef BRISEL_H
#define BRISEL_H

#include "filter_stream.h"

// Shift_JIS text to shift-coded JIS text. Returns the status of the run.
int brisel_filter(in_stream& in, out_stream& out);

#endif
