// What a run found in its input that the program does not expect, kept as
// the run goes and reported on standard error at its end.
//
// A program names its kinds of report (an enum of its own, indexes into
// input_report::kinds) and gives their texts in a report_texts; the loop
// notes each kind with its place; report_input writes them in the order of
// the program's texts, then the hint of code_evidence.h. Nothing here knows
// one program from another.
#ifndef INPUT_REPORT_H
#define INPUT_REPORT_H

#include <cstddef>
#include <cstdint>

#include "code_evidence.h"

// One kind of report in a run: how many times it was met, and the place
// of the first (or, for a kind noted with note_place, of the last).
// Offsets are those of the file as it stands, before the text-mode
// translation, when standard input is a regular file (counted from the
// file's start, wherever the program began to read it), and otherwise
// count the bytes read from 0. Lines count from 1 in the same bytes; 0
// means not known yet.
struct code_count {
    std::uint64_t count = 0;
    std::uint64_t first_offset = 0;
    std::uint64_t first_line = 0;
    bool placed = false; // first_offset holds a place
};

// The most kinds of report one program has.
inline constexpr std::size_t REPORT_KINDS = 10;

// What a run found. The bulk loop fills it in (bulk_driver.h).
struct input_report {
    code_count kinds[REPORT_KINDS];
    std::uint64_t lfs = 0;  // the LFs of the input read from a pipe (0 from a regular file)
    code_evidence evidence; // what the bytes say about the code of the input
};

// Counts one of a kind at offset at; the first keeps its place.
inline void note_code(code_count& c, std::uint64_t at) {
    if (c.count++ == 0) {
        c.first_offset = at;
        c.placed = true;
    }
}

// Counts n of a kind at once, the first at offset at.
inline void note_codes(code_count& c, std::uint64_t n, std::uint64_t at) {
    if (n == 0) return;
    if (c.count == 0) {
        c.first_offset = at;
        c.placed = true;
    }
    c.count += n;
}

// Keeps the place at of a kind that may be reported later (a double quote
// that opened a string, say): a later place replaces it. Counts nothing.
inline void note_place(code_count& c, std::uint64_t at) {
    c.first_offset = at;
    c.first_line = 0;
    c.placed = true;
}

// How the report of a kind reads.
enum class report_form : unsigned char {
    count, // "text: N (first on line L, at byte offset O)"
    once,  // "text (on line L, at byte offset O)"
};

struct report_kind {
    const char* text;
    report_form form;
};

// What a program says about its input: the texts of its kinds (index i
// for input_report::kinds[i]), and what its hints need to know.
struct report_texts {
    const report_kind* kinds;
    std::size_t kind_count;
    const char* reads; // the code it reads, for the hints: "Shift_JIS"
    // True when the text a hint converts is to be the program's input
    // (then: brisel < it); false when it is the output itself.
    bool converts_for_it;
    // The hint for input in the code the program writes, and the check of
    // code_evidence.h that finds it (looks_like); null for none.
    const char* already;
    unsigned already_check;
};

// Where the input came from, for the lines of the places reported and the
// report of an end at a Ctrl-Z.
struct input_source {
    int fd;
    bool in_file;           // a regular file: offsets are the file's, and it can be read again
    std::uint64_t start;    // offset in the file of the first byte read, 0 in a pipe
    std::int64_t ctrl_z_at; // bytes read before the Ctrl-Z that ended the input, or -1
    bool read_past_ctrl_z;  // the read of that Ctrl-Z gave bytes after it that are not all Ctrl-Z
};

// The program a report speaks for: its name, its texts and the file names
// of its usage form (in.txt, out.jis), which the hints' commands use.
struct report_program {
    const char* name;
    const report_texts* texts;
    const char* input;
    const char* output;
};

// One report of unexpected input on standard error: "prog: text" and an
// LF, in one write. Every such report goes through here. When standard
// output and standard error are the same terminal and the output so far
// does not end a line (see filter_exit), the first report begins with an
// LF of its own, so that it starts a line.
void report_line(const char* prog, const char* text);

// Whether the next report_line begins with an LF of its own.
void reports_start_line(bool lf_first);

// The reports of r on standard error, one line each, "prog: ...": the hint
// on the code of the input, then those of the program's kinds; nothing when
// the input held nothing to report. Lines are those of the file when the
// program began to read it past its start.
void report_input(const report_program& p, const input_report& r, const input_source& in);

// True once this process has reported unexpected input on standard error
// (a line through report_line), whether or not the write
// reached anywhere: --strict makes an exit status of it. Errors of the run
// itself (report_error, refuse_same_file) do not count.
bool unexpected_input_reported();

// The line (1 for the first) of the byte at offset at of the regular file
// fd, read from the file; 0 when it cannot be read up to there.
std::uint64_t line_in_file(int fd, std::uint64_t at);

// The lines of the n offsets at, in order from the lowest, in one read
// of the file up to the last; 0 for those it cannot be read up to.
void lines_in_file(int fd, const std::uint64_t* at, std::uint64_t* lines, std::size_t n);

// After an input that ended at a Ctrl-Z followed by bytes that are not all
// Ctrl-Z: says on standard error where the Ctrl-Z stands (line and byte
// offset) and, in a regular file, how many bytes after it were not read.
// In a pipe only the bytes that came with the Ctrl-Z in its read are
// looked at, and nothing more is read: a pipe may never end; lfs are the
// LFs read before it. Nothing is said when the input is a terminal.
void report_ctrl_z_end(const char* prog, const input_source& in, std::uint64_t lfs);

#endif
