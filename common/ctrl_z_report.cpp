// The report of an input cut short by a Ctrl-Z. A Ctrl-Z ends MS-DOS text,
// and many files end with one; a Ctrl-Z followed by more data is more likely
// a binary file or two files joined, so the user is told what was left out.
// Only a regular file can be looked at after the fact: its bytes are read
// again at their offsets, which leaves the descriptor's offset alone.
#include "filter_stream.h"

#include "platform.h"

#include <cstdint>
#include <cstring>

namespace {

// The file is read again a stream block at a time.
constexpr std::size_t SCAN_BLOCK = STREAM_BLOCK;

// True when the bytes from..to of the file are all Ctrl-Z; false also when
// they cannot be read.
bool only_ctrl_z(int fd, std::uint64_t from, std::uint64_t to, unsigned char* buf) {
    while (from < to) {
        const std::uint64_t left = to - from;
        const std::size_t got = sys_read_at(fd, buf, left < SCAN_BLOCK ? left : SCAN_BLOCK, from);
        if (got == 0) return false;
        for (std::size_t i = 0; i < got; ++i)
            if (buf[i] != CTRL_Z) return false;
        from += got;
    }
    return true;
}

// The line of the file that offset at is on (1 for the first), or 0 when
// the file cannot be read up to there.
std::uint64_t line_at(int fd, std::uint64_t at, unsigned char* buf) {
    std::uint64_t line = 1;
    for (std::uint64_t from = 0; from < at;) {
        const std::uint64_t left = at - from;
        const std::size_t got = sys_read_at(fd, buf, left < SCAN_BLOCK ? left : SCAN_BLOCK, from);
        if (got == 0) return 0;
        const unsigned char* const end = buf + got;
        for (const unsigned char* p = buf;
             (p = static_cast<const unsigned char*>(
                  std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr;
             ++p)
            ++line;
        from += got;
    }
    return line;
}

struct line_text {
    char buf[512];
    std::size_t len = 0;
    void add(const char* s) {
        for (; *s != '\0' && len < sizeof buf - 1; ++s)
            buf[len++] = *s;
    }
    void add(std::uint64_t v) {
        char digits[20];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0 && len < sizeof buf - 1)
            buf[len++] = digits[--n];
    }
};

} // namespace

void report_ctrl_z_end(const in_stream& in, const char* prog) {
    if (in.ctrl_z_at < 0) return;
    std::uint64_t now = 0;
    std::uint64_t size = 0;
    if (!sys_file_position(in.fd, now, size) || now < in.raw_read) return;
    // Where the input began in the file: the descriptor may have been handed
    // over at an offset other than 0.
    const std::uint64_t ctrl_z = now - in.raw_read + static_cast<std::uint64_t>(in.ctrl_z_at);
    if (ctrl_z + 1 >= size) return;

    static unsigned char buf[SCAN_BLOCK];
    if (only_ctrl_z(in.fd, ctrl_z + 1, size, buf)) return;
    const std::uint64_t unread = size - ctrl_z - 1;
    const std::uint64_t line = line_at(in.fd, ctrl_z, buf);

    line_text t;
    t.add(prog);
    t.add(": the input ended at a Ctrl-Z (0x1A) ");
    if (line != 0) {
        t.add("on line ");
        t.add(line);
        t.add(", ");
    }
    t.add("at byte offset ");
    t.add(ctrl_z);
    t.add(" of the file; the ");
    t.add(unread);
    t.add(unread == 1 ? " byte after it was not read" : " bytes after it were not read");
    t.buf[t.len++] = '\n';
    note_unexpected_input_reported();
    int err = 0;
    (void)sys_write_all(2, reinterpret_cast<const unsigned char*>(t.buf), t.len, err);
}
