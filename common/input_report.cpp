#include "input_report.h"

#include "diagnostics.h"
#include "filter_stream.h"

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

namespace {

// The line of the place at offset. The loop gives line counted from where
// it began to read, so the lines of the file before that (lines) are
// added; where it counted none (0, a regular file), it is read from the
// file. 0 when not known.
std::uint64_t line_of_place(const in_stream& in, std::uint64_t line, std::uint64_t offset,
                            std::uint64_t lines) {
    if (line != 0) return lines + line;
    return in.in_file ? line_in_file(in, offset) : 0;
}

// "text: C (first on line L, at byte offset N)".
void report_codes(const char* prog, const char* text, const code_count& c, const in_stream& in,
                  std::uint64_t lines) {
    if (c.count == 0 || text == nullptr) return;
    char t[400];
    int n = std::snprintf(t, sizeof t, "%s: %llu ", text, static_cast<unsigned long long>(c.count));
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof t) return;
    add_place(t + n, sizeof t - static_cast<std::size_t>(n), "first ",
              line_of_place(in, c.first_line, c.first_offset, lines), c.first_offset);
    report_line(prog, t);
}

// "text (on line L, at byte offset N)".
void report_at(const char* prog, const char* text, std::uint64_t line, std::uint64_t offset,
               const in_stream& in, std::uint64_t lines) {
    char t[400];
    int n = std::snprintf(t, sizeof t, "%s ", text);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof t) return;
    add_place(t + n, sizeof t - static_cast<std::size_t>(n), "",
              line_of_place(in, line, offset, lines), offset);
    report_line(prog, t);
}

} // namespace

void report_input(const char* prog, const in_stream& in) {
    const input_report& r = in.report;
    const bool any = r.bad.count != 0 || r.no_row.count != 0 || r.empty_row.count != 0 ||
                     r.misfit.count != 0 || r.byte_dropped || r.syntax_error || r.quote_left_open;
    // The lines of the file before the first byte read, when there are
    // reports with lines to give.
    const std::uint64_t lines = any ? lines_before_start(in) : 0;
    report_codes(prog, r.bad_codes_text, r.bad, in, lines);
    report_codes(prog, r.no_row_text, r.no_row, in, lines);
    report_codes(prog, r.empty_row_text, r.empty_row, in, lines);
    report_codes(prog, r.misfit_text, r.misfit, in, lines);
    if (r.byte_dropped && r.dropped_text != nullptr)
        report_at(prog, r.dropped_text, r.dropped_line, r.dropped_offset, in, lines);
    if (r.syntax_error)
        report_at(prog, "syntax error: a kana escape needs two hexadecimal digits after \\x",
                  r.syntax_line, r.syntax_offset, in, lines);
    if (r.quote_left_open)
        report_at(prog,
                  "the input ended inside a string: it holds an odd number of double quotes (one "
                  "in a character constant or a comment, say), so those after that one were taken "
                  "the wrong way round; the last, which opened the string, is",
                  r.quote_line, r.quote_offset, in, lines);
    const code_evidence& e = r.evidence;
    const bool shift_coded = (e.checks & UNTIL_KANJI_IN) != 0; // the input is to be shift-coded JIS
    const char* const expected = shift_coded ? "shift-coded JIS" : "Shift_JIS";
    const char* const verb = shift_coded ? "convert it with" : "convert it first with";
    const char* from = nullptr;
    const char* what = nullptr;
    if (looks_utf8(e)) {
        from = what = "UTF-8";
    } else if (looks_iso_2022_jp(e)) {
        what = "ISO-2022-JP (the 'JIS' text of mail and news, with ESC $ B and ESC ( B)";
        from = "ISO-2022-JP";
    } else if (euc_jp_over_sjis(e)) {
        from = what = "EUC-JP";
    }
    char t[400];
    if (from != nullptr) {
        std::snprintf(t, sizeof t, "the input looks like %s, not %s; %s: iconv -f %s -t SHIFT_JIS",
                      what, expected, verb, from);
        report_line(prog, t);
    } else if (shift_coded && looks_sjis(e)) {
        report_line(prog, "the input looks like Shift_JIS already, not shift-coded JIS: it holds "
                          "no KANJI_IN (0x0E), and it was copied unchanged");
    }
}
