// Copies standard input to standard output with plain read and write calls
// in blocks of BLOCK bytes, 65536 by default: what any filter that moves its
// streams in such blocks costs before it looks at a byte. bench/run.py sets
// the filters against it.
//
//   block_copy [BLOCK]
#include "write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::size_t block = 65536;
    char* end = nullptr;
    if (argc == 2) block = std::strtoul(argv[1], &end, 0);
    if (argc > 2 || block == 0 || (end != nullptr && *end != '\0')) {
        std::fputs("usage: block_copy [BLOCK]\n", stderr);
        return 2;
    }
    std::vector<unsigned char> buf(block);
    for (;;) {
        const ssize_t r = ::read(STDIN_FILENO, buf.data(), block);
        if (r == 0) return 0;
        if (r < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "block_copy: read failed: %s\n", std::strerror(errno));
            return 1;
        }
        if (!write_all(buf.data(), static_cast<std::size_t>(r))) {
            std::fprintf(stderr, "block_copy: write failed: %s\n", std::strerror(errno));
            return 1;
        }
    }
}
