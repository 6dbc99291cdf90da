// Reads standard input to its end and writes OUT bytes of hex-list-like text
// to standard output, in blocks of BLOCK bytes (65536 by default), keeping
// pace with the input: once it has read a share of the IN bytes it is told
// to expect, it has written the same share of OUT, in whole blocks, and the
// rest at the end. It converts nothing and uses the read and write calls of
// the stream layer, so it is the floor of a filter that writes OUT bytes for
// IN bytes of input: bench/run.py sets varnhold, which writes about four
// times what it reads, against it.
//
//   write_only OUT IN [BLOCK]
#include "platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

// One line of the text that is written over and over, CR LF included.
constexpr char LINE[] = "0x34,0x41,0x3B,0x7A,0x30,0x21,0x24,0x22,0x25,0x2B,"
                        "0x46,0x7C,0x4B,0x5C,0x38,0x6C,0x24,0x4E,0x25,0x46,"
                        "0x25,0x2D,0x25,0x39,0x25,0x48\r\n";
constexpr std::size_t LINE_LEN = sizeof LINE - 1;

bool parse(const char* s, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(s, &end, 0);
    return *s != '\0' && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    sys_start();
    unsigned long long out = 0, in = 0, block = 65536;
    if (argc < 3 || argc > 4 || !parse(argv[1], out) || !parse(argv[2], in) ||
        (argc == 4 && (!parse(argv[3], block) || block == 0))) {
        std::fputs("usage: write_only OUT IN [BLOCK]\n", stderr);
        return 2;
    }
    // An output block starts anywhere in the line: LINE_LEN bytes more.
    const std::size_t text_len = static_cast<std::size_t>(block) + LINE_LEN;
    // One allocation: the block that is read into, then the text.
    auto* const inbuf = static_cast<unsigned char*>(std::malloc(block + text_len));
    if (inbuf == nullptr) {
        std::fputs("write_only: out of memory\n", stderr);
        return 1;
    }
    unsigned char* const text = inbuf + block;
    for (std::size_t i = 0; i < text_len; ++i)
        text[i] = static_cast<unsigned char>(LINE[i % LINE_LEN]);

    unsigned long long got = 0, written = 0;
    int err = 0;
    const auto put = [&](unsigned long long n) {
        if (!sys_write_all(1, text + written % LINE_LEN, n, err)) {
            std::fprintf(stderr, "write_only: write failed: %s\n", sys_error_text(err));
            std::exit(1);
        }
        written += n;
    };
    for (;;) {
        const long r = sys_read(0, inbuf, block, err);
        if (r == 0) break;
        if (r < 0) {
            std::fprintf(stderr, "write_only: read failed: %s\n", sys_error_text(err));
            return 1;
        }
        got += static_cast<unsigned long long>(r);
        const double share = got >= in ? 1.0 : static_cast<double>(got) / static_cast<double>(in);
        const auto due = static_cast<unsigned long long>(share * static_cast<double>(out));
        while (written + block <= due)
            put(block);
    }
    while (written < out)
        put(out - written < block ? out - written : block);
    return 0;
}
