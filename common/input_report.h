// What a run found in its input that the program does not expect, and the
// reports of it on standard error.
#ifndef INPUT_REPORT_H
#define INPUT_REPORT_H

#include <cstdint>

#include "code_evidence.h"

struct in_stream;

// Codes of one kind that a run wrote in place of what it could not
// convert: how many, and the place of the first.
struct code_count {
    std::uint64_t count = 0;
    std::uint64_t first_offset = 0; // of the first byte of the first
    std::uint64_t first_line = 0;   // 0 until the driver has counted it
};

// Counts a code whose first byte is at offset at.
inline void note_code(code_count& c, std::uint64_t at) {
    if (c.count++ == 0) c.first_offset = at;
}

// What a run found in its input that the program does not expect. The
// bulk loops fill it in; filter_exit reports it on standard error.
// Offsets are those of the file as it stands, before the text-mode
// translation, when standard input is a regular file (counted from the
// file's start, wherever the program began to read it), and otherwise
// count the bytes read from 0. Lines count from 1 in the same bytes; 0
// means not known.
struct input_report {
    // What the program's reports call the codes it counts ("invalid
    // Shift_JIS pairs, written as 00 00"), the codes of lead bytes
    // 0xF0..0xFC, those of the rows JIS X 0208 leaves empty, the bytes it
    // copies that its output means otherwise and the bytes it drops; null
    // for a program without such reports.
    const char* bad_codes_text = nullptr;
    const char* no_row_text = nullptr;
    const char* empty_row_text = nullptr;
    const char* misfit_text = nullptr;
    const char* dropped_text = nullptr;
    code_count bad;            // codes written as 00 00 (0x00,0x00)
    code_count no_row;         // pairs of lead byte 0xF0..0xFC: no row of JIS X 0208
    code_count empty_row;      // pairs of rows 9..15 and 85..94, which JIS X 0208 leaves empty
    code_count misfit;         // bytes written as they stand, which the output's reader
                               // takes for something else (brisel: shift codes)
    bool byte_dropped = false; // a byte held for a pair or an escape was dropped at the end
    std::uint64_t dropped_offset = 0;
    std::uint64_t dropped_line = 0;
    bool syntax_error = false; // dellmoor: the escape that stopped the run
    std::uint64_t syntax_offset = 0;
    std::uint64_t syntax_line = 0;
    // varnhold: the last double quote that opened a string, and whether the
    // string was still open at the end of the input.
    bool quote_opened = false;
    bool quote_left_open = false;
    std::uint64_t quote_offset = 0;
    std::uint64_t quote_line = 0;
    std::uint64_t lfs = 0;  // the LFs of the input read
    code_evidence evidence; // what the bytes say about the code of the input
};

// Counts a code written as 00 00 whose first byte is at offset at.
inline void note_bad_code(input_report& r, std::uint64_t at) {
    note_code(r.bad, at);
}

// A double quote at offset at opened a string.
inline void note_opening_quote(input_report& r, std::uint64_t at) {
    r.quote_opened = true;
    r.quote_offset = at;
    r.quote_line = 0;
}

// A byte held for a pair (or an escape begun), at offset at, dropped at the
// end of the input.
inline void note_dropped_byte(input_report& r, std::uint64_t at) {
    r.byte_dropped = true;
    r.dropped_offset = at;
}

// One report of unexpected input on standard error: "prog: text" and an
// LF, in one write. Every such report goes through here. When standard
// output and standard error are the same terminal and the output so far
// does not end a line (see filter_exit), the first report begins with an
// LF of its own, so that it starts a line.
void report_line(const char* prog, const char* text);

// Whether the next report_line begins with an LF of its own.
void reports_start_line(bool lf_first);

// The reports of in.report on standard error, one line each, "prog: ...";
// nothing when the input held nothing to report. Lines are those of the
// file when the program began to read it past its start.
void report_input(const char* prog, const in_stream& in);

// True once this process has reported unexpected input on standard error
// (a line through report_line), whether or not the write
// reached anywhere: --strict makes an exit status of it. Errors of the run
// itself (report_error, refuse_same_file) do not count.
bool unexpected_input_reported();

// The LFs of the file before the first byte the program read: 0 in a pipe
// and when it began to read at the start.
std::uint64_t lines_before_start(const in_stream& in);

// The line (1 for the first) of the byte at offset at of the regular file
// of in, read from the file; 0 when it cannot be read up to there.
std::uint64_t line_in_file(const in_stream& in, std::uint64_t at);

// After an input that ended at a Ctrl-Z followed by bytes that are not all
// Ctrl-Z: says on standard error where the Ctrl-Z stands (line and byte
// offset) and, in a regular file, how many bytes after it were not read.
// In a pipe only the bytes that came with the Ctrl-Z in its read are
// looked at, and nothing more is read: a pipe may never end. Nothing is
// said when the input is a terminal.
void report_ctrl_z_end(const in_stream& in, const char* prog);

#endif
