// The write loop of the benchmark's floor programs: writes all n bytes to
// standard output, again after a short write or an interrupted call.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

inline bool write_all(const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
