// The reports of a run on standard error: one line each, the hint first
// (code_hint.cpp), as it explains the reports after it, then those of the
// program's kinds in the order of its texts.
#include "input_report.h"

#include "code_hint.h"
#include "diagnostics.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

bool input_reported = false;

// Set by filter_exit: the next report is to begin with an LF of its own.
bool report_starts_line = false;

// "(first on line L, at byte offset N)" and the like.
int add_place(char* t, std::size_t room, const char* lead, std::uint64_t line,
              std::uint64_t offset) {
    return std::snprintf(
        t, room, line != 0 ? "(%son line %llu, at byte offset %llu)" : "(%sat byte offset %llu)",
        lead, static_cast<unsigned long long>(line != 0 ? line : offset),
        static_cast<unsigned long long>(offset));
}

// The lines read back from a regular file for one report: those of the
// places the loop gave no line (it did not count the lines there) and of
// the first byte read, all in one read of the file, in order of offset.
struct lines_read {
    std::uint64_t at[REPORT_KINDS + 1];
    std::uint64_t line[REPORT_KINDS + 1];
    std::size_t n = 0;

    void add(std::uint64_t offset) {
        std::size_t i = n++;
        for (; i > 0 && at[i - 1] > offset; --i)
            at[i] = at[i - 1];
        at[i] = offset;
    }
    void read(int fd) { lines_in_file(fd, at, line, n); }
    std::uint64_t of(std::uint64_t offset) const {
        for (std::size_t i = 0; i < n; ++i)
            if (at[i] == offset) return line[i];
        return 0;
    }
};

// The line of the place of c. The loop gives the line counted from where
// it began to read, so the lines of the file before that (lines) are
// added; where it counted none (0, a regular file), it is read from the
// file. 0 when not known.
std::uint64_t line_of_place(const code_count& c, std::uint64_t lines, const lines_read& read) {
    if (c.first_line != 0) return lines + c.first_line;
    return read.of(c.first_offset);
}

// "text: C (first on line L, at byte offset N)", or "text (on line L, at
// byte offset N)" for a kind reported once.
void report_kind_of(const char* prog, const report_kind& k, const code_count& c,
                    std::uint64_t lines, const lines_read& read) {
    char t[400];
    const bool counted = k.form == report_form::count;
    const int n = counted ? std::snprintf(t, sizeof t, "%s: %llu ", k.text,
                                          static_cast<unsigned long long>(c.count))
                          : std::snprintf(t, sizeof t, "%s ", k.text);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof t) return;
    add_place(t + n, sizeof t - static_cast<std::size_t>(n), counted ? "first " : "",
              line_of_place(c, lines, read), c.first_offset);
    report_line(prog, t);
}

} // namespace

void reports_start_line(bool lf_first) {
    report_starts_line = lf_first;
}

bool unexpected_input_reported() {
    return input_reported;
}

void report_line(const char* prog, const char* text) {
    input_reported = true;
    char line[512];
    const char* lf = report_starts_line ? "\n" : "";
    report_starts_line = false;
    const int n = std::snprintf(line, sizeof line, "%s%s: %s\n", lf, prog, text);
    if (n > 0) {
        const std::size_t len = std::min(static_cast<std::size_t>(n), sizeof line - 1);
        line[len - 1] = '\n'; // a line cut off still ends
        write_stderr(reinterpret_cast<const unsigned char*>(line), len);
    }
}

void report_input(const report_program& p, const input_report& r, const input_source& in) {
    report_code_hint(p, r.evidence);
    const report_texts& texts = *p.texts;
    const std::size_t kinds = std::min(texts.kind_count, REPORT_KINDS);
    bool any = false;
    for (std::size_t i = 0; i < kinds; ++i)
        any = any || r.kinds[i].count != 0;
    // The lines of the file before the first byte read, when there are
    // reports with lines to give, and the lines the loop did not count.
    lines_read read;
    if (any && in.in_file) {
        if (in.start != 0) read.add(in.start);
        for (std::size_t i = 0; i < kinds; ++i)
            if (r.kinds[i].count != 0 && r.kinds[i].first_line == 0)
                read.add(r.kinds[i].first_offset);
        read.read(in.fd);
    }
    const std::uint64_t start_line = in.start != 0 ? read.of(in.start) : 0;
    const std::uint64_t lines = start_line != 0 ? start_line - 1 : 0;
    for (std::size_t i = 0; i < kinds; ++i)
        if (r.kinds[i].count != 0 && texts.kinds[i].text != nullptr)
            report_kind_of(p.name, texts.kinds[i], r.kinds[i], lines, read);
}
