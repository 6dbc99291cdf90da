// Memory files (memfd) for running the streams in this process: regular
// files to read() and write(), without a name on disk. They are
// close-on-exec, so a program started by a test holds only the ones it is
// handed. A failure throws std::runtime_error; nothing here needs gtest, so
// the fuzz targets use it too.
#ifndef TEST_MEMORY_FILE_H
#define TEST_MEMORY_FILE_H

#include <string>
#include <string_view>

// A new memory file holding data, its offset at the start.
int memory_file(std::string_view data = {});

// The file emptied and filled with data, its offset at the start: one
// file serves many runs.
void memory_file_refill(int fd, std::string_view data);

// Everything the file holds, whatever its offset.
std::string memory_file_contents(int fd);

#endif
