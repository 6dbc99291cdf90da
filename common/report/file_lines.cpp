// The lines of the places reported, read back from the file, and the
// file's bytes after a Ctrl-Z: where the loop did not count the lines
// (input_report.h, file_scan.h).
#include "file_scan.h"
#include "input_report.h"

#include "platform.h"

#include <cstddef>
#include <cstring>

namespace {

// The file is read again a stream block at a time (a DOS build's blocks
// are small), into this one buffer.
#ifdef FILTER_STREAM_BLOCK
constexpr std::size_t SCAN_BLOCK = FILTER_STREAM_BLOCK;
#else
constexpr std::size_t SCAN_BLOCK = 65536;
#endif
unsigned char scan_buf[SCAN_BLOCK];

// The bytes from..to of fd, a buffer at a time, to f; false when they
// cannot all be read, or f says to stop.
template <class F> bool scan_file(int fd, std::uint64_t from, std::uint64_t to, F f) {
    while (from < to) {
        const std::uint64_t left = to - from;
        const std::size_t got =
            sys_read_at(fd, scan_buf, left < SCAN_BLOCK ? left : SCAN_BLOCK, from);
        if (got == 0 || !f(scan_buf, got)) return false;
        from += got;
    }
    return true;
}

} // namespace

bool file_bytes_all(int fd, std::uint64_t from, std::uint64_t to, unsigned char c) {
    return scan_file(fd, from, to, [c](const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != c) return false;
        return true;
    });
}

std::uint64_t line_in_file(int fd, std::uint64_t at) {
    std::uint64_t line = 1;
    const bool read = scan_file(fd, 0, at, [&line](const unsigned char* p, std::size_t n) {
        const unsigned char* const end = p + n;
        for (; (p = static_cast<const unsigned char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr;
             ++p)
            ++line;
        return true;
    });
    return read ? line : 0;
}

std::uint64_t lines_before_start(const input_source& in) {
    if (!in.in_file || in.start == 0) return 0;
    const std::uint64_t line = line_in_file(in.fd, in.start);
    return line != 0 ? line - 1 : 0;
}
