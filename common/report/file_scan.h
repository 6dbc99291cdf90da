// The report code reads a regular file again after the run, at offsets
// of its own, which leaves the descriptor's offset alone: for the line of
// a place, and for what followed a Ctrl-Z. One buffer serves both.
#ifndef FILE_SCAN_H
#define FILE_SCAN_H

#include <cstdint>

// True when the bytes from..to of the file fd are all c; false also when
// they cannot be read.
bool file_bytes_all(int fd, std::uint64_t from, std::uint64_t to, unsigned char c);

#endif
