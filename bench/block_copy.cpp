// Copies standard input to standard output in blocks of BLOCK bytes, 65536
// by default, with the read and write calls of the stream layer and nothing
// else: what any filter that moves its streams in such blocks costs before
// it looks at a byte. bench/run.py sets the filters against it.
//
//   block_copy [BLOCK]
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    sys_start();
    std::size_t block = 65536;
    char* end = nullptr;
    if (argc == 2) block = std::strtoul(argv[1], &end, 0);
    if (argc > 2 || block == 0 || (end != nullptr && *end != '\0')) {
        std::fputs("usage: block_copy [BLOCK]\n", stderr);
        return 2;
    }
    std::vector<unsigned char> buf(block);
    int err = 0;
    for (;;) {
        const long r = sys_read(0, buf.data(), block, err);
        if (r == 0) return 0;
        if (r < 0) {
            std::fprintf(stderr, "block_copy: read failed: %s\n", sys_error_text(err));
            return 1;
        }
        if (!sys_write_all(1, buf.data(), static_cast<std::size_t>(r), err)) {
            std::fprintf(stderr, "block_copy: write failed: %s\n", sys_error_text(err));
            return 1;
        }
    }
}
