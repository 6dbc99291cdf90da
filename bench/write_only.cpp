// Reads standard input to its end and writes OUT bytes of hex-list-like text
// to standard output, in blocks of BLOCK bytes (65536 by default), keeping
// pace with the input: once it has read a share of the IN bytes it expects,
// it has written the same share of OUT, in whole blocks, and the rest at the
// end. It converts nothing, so it is the floor of a filter whose output is
// OUT bytes for IN bytes of input: bench/run.py sets varnhold, which writes
// about four times what it reads, against it.
//
//   write_only OUT [IN [BLOCK]]
//
// Without IN (or with 0) IN is the size of standard input when that is a
// file; when it is not known, all of the output is written after the input
// has ended.
#include "write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One line of the text that is written over and over, CR LF included.
constexpr char LINE[] = "0x34,0x41,0x3B,0x7A,0x30,0x21,0x24,0x22,0x25,0x2B,"
                        "0x46,0x7C,0x4B,0x5C,0x38,0x6C,0x24,0x4E,0x25,0x46,"
                        "0x25,0x2D,0x25,0x39,0x25,0x48\r\n";
constexpr std::size_t LINE_LEN = sizeof LINE - 1;

} // namespace

int main(int argc, char** argv) {
    unsigned long long out = 0, in = 0;
    std::size_t block = 65536;
    char* end = nullptr;
    bool ok = argc >= 2 && argc <= 4;
    if (ok) {
        out = std::strtoull(argv[1], &end, 0);
        ok = *end == '\0';
    }
    if (ok && argc >= 3) {
        in = std::strtoull(argv[2], &end, 0);
        ok = *end == '\0';
    }
    if (ok && argc >= 4) {
        block = std::strtoul(argv[3], &end, 0);
        ok = *end == '\0' && block > 0;
    }
    if (!ok) {
        std::fputs("usage: write_only OUT [IN [BLOCK]]\n", stderr);
        return 2;
    }
    struct stat st {};
    if (in == 0 && ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        in = static_cast<unsigned long long>(st.st_size);

    std::vector<unsigned char> inbuf(block);
    // The output block starts at any offset into the line: LINE_LEN bytes more.
    std::vector<unsigned char> text(block + LINE_LEN);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<unsigned char>(LINE[i % LINE_LEN]);

    unsigned long long got = 0, written = 0;
    const auto put = [&](std::size_t n) {
        if (!write_all(text.data() + written % LINE_LEN, n)) {
            std::fprintf(stderr, "write_only: write failed: %s\n", std::strerror(errno));
            std::exit(1);
        }
        written += n;
    };
    for (;;) {
        const ssize_t r = ::read(STDIN_FILENO, inbuf.data(), block);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "write_only: read failed: %s\n", std::strerror(errno));
            return 1;
        }
        got += static_cast<unsigned long long>(r);
        if (in == 0) continue;
        const double share = got >= in ? 1.0 : static_cast<double>(got) / static_cast<double>(in);
        const auto due = static_cast<unsigned long long>(share * static_cast<double>(out));
        while (written + block <= due)
            put(block);
    }
    while (written < out)
        put(out - written < block ? static_cast<std::size_t>(out - written) : block);
    return 0;
}
