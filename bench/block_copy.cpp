// Copies standard input to standard output in blocks of BLOCK bytes, 65536
// by default, with the read and write calls of the stream layer and nothing
// else: what any filter that moves its streams in such blocks costs before
// it looks at a byte. bench/run.py sets the filters against it.
//
// Given OUT, it writes OUT bytes in all for the input's IN (its size, read
// from the file), still in blocks of BLOCK bytes: the block last read, over
// and over, keeping pace with the input as write_only does, so that it is
// the floor of a filter that reads IN bytes and writes OUT from what it has
// just read. Read from /dev/null it writes the OUT bytes and reads nothing:
// the writes alone.
//
//   block_copy [BLOCK [OUT]]
#include "platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool parse(const char* s, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(s, &end, 0);
    return *s != '\0' && *end == '\0';
}

// The bytes of standard input when it is a regular file, else 0.
unsigned long long input_size() {
    std::uint64_t offset = 0, size = 0;
    return sys_file_position(0, offset, size) ? size : 0;
}

} // namespace

int main(int argc, char** argv) {
    sys_start();
    unsigned long long block = 65536, out = 0;
    const bool paced = argc == 3;
    if (argc > 3 || (argc >= 2 && (!parse(argv[1], block) || block == 0)) ||
        (paced && !parse(argv[2], out))) {
        std::fputs("usage: block_copy [BLOCK [OUT]]\n", stderr);
        return 2;
    }
    auto* const buf = static_cast<unsigned char*>(std::malloc(block));
    if (buf == nullptr) {
        std::fputs("block_copy: out of memory\n", stderr);
        return 1;
    }
    int err = 0;
    const auto put = [&](const unsigned char* p, unsigned long long n) {
        if (!sys_write_all(1, p, n, err)) {
            std::fprintf(stderr, "block_copy: write failed: %s\n", sys_error_text(err));
            std::exit(1);
        }
    };
    const unsigned long long in = paced ? input_size() : 0;
    unsigned long long got = 0, written = 0;
    for (;;) {
        const long r = sys_read(0, buf, block, err);
        if (r == 0) break;
        if (r < 0) {
            std::fprintf(stderr, "block_copy: read failed: %s\n", sys_error_text(err));
            return 1;
        }
        if (!paced) {
            put(buf, static_cast<unsigned long long>(r));
            continue;
        }
        got += static_cast<unsigned long long>(r);
        const double share = got >= in ? 1.0 : static_cast<double>(got) / static_cast<double>(in);
        const auto due = static_cast<unsigned long long>(share * static_cast<double>(out));
        for (; written + block <= due; written += block)
            put(buf, block);
    }
    // The rest, of the last bytes read (or of zeros when nothing was).
    for (unsigned long long n; paced && written < out; written += n) {
        n = out - written < block ? out - written : block;
        put(buf, n);
    }
    return 0;
}
