// Memory files for running the streams in this process: regular files to
// read and write, gone when closed (memfd on Linux; on Windows a temporary
// file deleted on close). They are not inherited, so a program started by a
// test holds only the ones it is handed. A failure throws
// std::runtime_error; nothing here needs gtest, so the fuzz targets use it
// too.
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

// A pipe, for a descriptor that every read fails on: its write end.
struct pipe_ends {
    int read_end;
    int write_end;
    int read_error; // the error code a read of write_end gives here
};
pipe_ends open_pipe();

#endif
