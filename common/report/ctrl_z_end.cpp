// The report of an input cut short by a Ctrl-Z. A Ctrl-Z ends MS-DOS text,
// and many files end with one; a Ctrl-Z followed by more data is more likely
// a binary file or two files joined, so the user is told what was left out.
// A regular file can be looked at after the fact (file_scan.h). In a pipe
// only the bytes that came with the Ctrl-Z in its read are known.
#include "file_scan.h"
#include "input_report.h"

#include "platform.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr unsigned char CTRL_Z = 0x1A;

} // namespace

void report_ctrl_z_end(const char* prog, const input_source& in, std::uint64_t lfs) {
    if (in.ctrl_z_at < 0) return;
    const std::uint64_t ctrl_z = in.start + static_cast<std::uint64_t>(in.ctrl_z_at);
    char text[400];
    std::uint64_t now = 0;
    std::uint64_t size = 0;
    if (in.in_file) {
        // The rest of the file can be looked at after the fact.
        if (!sys_file_position(in.fd, now, size) || ctrl_z + 1 >= size) return;
        if (file_bytes_all(in.fd, ctrl_z + 1, size, CTRL_Z)) return;
        const std::uint64_t unread = size - ctrl_z - 1;
        const std::uint64_t line = line_in_file(in.fd, ctrl_z);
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
                      static_cast<unsigned long long>(lfs) + 1,
                      static_cast<unsigned long long>(ctrl_z));
    }
    report_line(prog, text);
}
