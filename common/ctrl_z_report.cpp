// The report of an input cut short by a Ctrl-Z. A Ctrl-Z ends MS-DOS text,
// and many files end with one; a Ctrl-Z followed by more data is more likely
// a binary file or two files joined, so the user is told what was left out.
// A regular file can be looked at after the fact: its bytes are read again
// at their offsets, which leaves the descriptor's offset alone. In a pipe
// only the bytes that came with the Ctrl-Z in its read are known.
#include "filter_stream.h"
#include "input_report.h"

#include "platform.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The file is read again a stream block at a time, into this one buffer.
constexpr std::size_t SCAN_BLOCK = STREAM_BLOCK;
unsigned char scan_buf[SCAN_BLOCK];

// True when the bytes from..to of the file are all Ctrl-Z; false also when
// they cannot be read.
bool only_ctrl_z(int fd, std::uint64_t from, std::uint64_t to) {
    unsigned char* const buf = scan_buf;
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
std::uint64_t line_at(int fd, std::uint64_t at) {
    unsigned char* const buf = scan_buf;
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

} // namespace

std::uint64_t line_in_file(const in_stream& in, std::uint64_t at) {
    return line_at(in.fd, at);
}

std::uint64_t lines_before_start(const in_stream& in) {
    if (!in.in_file || in.start == 0) return 0;
    const std::uint64_t line = line_in_file(in, in.start);
    return line != 0 ? line - 1 : 0;
}

void report_ctrl_z_end(const in_stream& in, const char* prog) {
    if (in.ctrl_z_at < 0) return;
    const std::uint64_t ctrl_z = in.start + static_cast<std::uint64_t>(in.ctrl_z_at);
    char text[400];
    std::uint64_t now = 0;
    std::uint64_t size = 0;
    if (in.in_file) {
        // The rest of the file can be looked at after the fact.
        if (!sys_file_position(in.fd, now, size) || ctrl_z + 1 >= size) return;
        if (only_ctrl_z(in.fd, ctrl_z + 1, size)) return;
        const std::uint64_t unread = size - ctrl_z - 1;
        const std::uint64_t line = line_at(in.fd, ctrl_z);
        char place[100] = "";
        if (line != 0)
            std::snprintf(place, sizeof place, "on line %llu, ",
                          static_cast<unsigned long long>(line));
        std::snprintf(text, sizeof text,
                      "the input ended at a Ctrl-Z (0x1A) %sat byte offset %llu; the %llu %s not "
                      "read",
                      place, static_cast<unsigned long long>(ctrl_z),
                      static_cast<unsigned long long>(unread),
                      unread == 1 ? "byte after it was" : "bytes after it were");
    } else {
        // Only what came with the Ctrl-Z in its read. At a terminal the
        // Ctrl-Z that ends typed input comes with the line end after it
        // (a Windows console), which is no data left out.
        if (!in.read_past_ctrl_z || sys_is_terminal(in.fd)) return;
        std::snprintf(text, sizeof text,
                      "the input ended at a Ctrl-Z (0x1A) on line %llu, at byte offset %llu; more "
                      "input followed it and was not read",
                      static_cast<unsigned long long>(in.report.lfs) + 1,
                      static_cast<unsigned long long>(ctrl_z));
    }
    report_line(prog, text);
}
