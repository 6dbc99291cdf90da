#ifndef PENNICK_H
#define PENNICK_H

#include "filter_stream.h"

// Shift_JIS text to text with every single-byte half-width katakana written
// as a kana escape. Returns the status of the run.
int pennick_filter(in_stream& in, out_stream& out);

#endif
