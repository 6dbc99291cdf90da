// The lines of the places reported, read back from the file, and the
// file's bytes after a Ctrl-Z: where the loop did not count the lines
// (input_report.h, file_scan.h).
#include "file_scan.h"
#include "input_report.h"

#include "byte_vectors.h"
#include "platform.h"
#include "report_counts.h"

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

// The LFs of the n bytes at p, counted at the vector level of the run.
std::uint64_t lfs_in(const unsigned char* p, std::size_t n) {
    return at_active_level([&](auto v) { return count_lfs<decltype(v)>(p, n); });
}

} // namespace

bool file_bytes_all(int fd, std::uint64_t from, std::uint64_t to, unsigned char c) {
    return scan_file(fd, from, to, [c](const unsigned char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != c) return false;
        return true;
    });
}

void lines_in_file(int fd, const std::uint64_t* at, std::uint64_t* lines, std::size_t n) {
    std::size_t k = 0;
    for (; k < n && at[k] == 0; ++k)
        lines[k] = 1;
    for (std::size_t i = k; i < n; ++i)
        lines[i] = 0;
    if (k == n) return;
    std::uint64_t line = 1;
    std::uint64_t pos = 0; // offset of the buffer's first byte
    scan_file(fd, 0, at[n - 1], [&](const unsigned char* p, std::size_t got) {
        std::size_t counted = 0;
        for (; k < n && at[k] - pos <= got; ++k) {
            const std::size_t upto = static_cast<std::size_t>(at[k] - pos);
            line += lfs_in(p + counted, upto - counted);
            counted = upto;
            lines[k] = line;
        }
        line += lfs_in(p + counted, got - counted);
        pos += got;
        return true;
    });
}

std::uint64_t line_in_file(int fd, std::uint64_t at) {
    std::uint64_t line = 0;
    lines_in_file(fd, &at, &line, 1);
    return line;
}
