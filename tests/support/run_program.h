// Running a filter as a whole process, with its standard streams on real
// files, and running a filter loop in-process on memory files.
#ifndef TEST_RUN_PROGRAM_H
#define TEST_RUN_PROGRAM_H

#include "bytes.h"
#include "filter_stream.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct run_options {
    std::string stdin_path;  // read from this path instead of a file holding the input
    std::string stdout_path; // write to this path (opened write-only) instead of a file
    bool close_stdin = false;
    bool close_stdout = false;
    bool close_stderr = false;
};

inline run_options stdin_from(std::string path) {
    run_options o;
    o.stdin_path = std::move(path);
    return o;
}
inline run_options stdout_to(std::string path) {
    run_options o;
    o.stdout_path = std::move(path);
    return o;
}
enum class closed_stream { in, out, err };
inline run_options with_closed(closed_stream which) {
    run_options o;
    o.close_stdin = which == closed_stream::in;
    o.close_stdout = which == closed_stream::out;
    o.close_stderr = which == closed_stream::err;
    return o;
}

struct run_result {
    std::string out;          // what the program wrote to standard output
    std::string err;          // what it wrote to standard error
    int status = -1;          // exit status, or -1 when ended by a signal
    int term_signal = 0;      // the signal that ended it, 0 if none
    std::string left_in_pipe; // input_kind::open_pipe: the bytes the program did not read
};

// What standard input is, for run_with_args.
enum class input_kind {
    open_pipe, // a pipe holding the input, its writing end kept open
    pipe,      // a pipe holding the input, then its end
    file,      // a regular file holding the input
};

// Runs exe with the arguments args, standard output and standard error on
// files. An input file is handed over read from offset skip onwards; a
// pipe holds at most 4096 bytes. A program that has not ended after 60
// seconds (one that reads an open pipe) is killed, and the test fails.
run_result run_with_args(const char* exe, const std::vector<const char*>& args, input_kind kind,
                         std::string_view input, std::size_t skip = 0);

// The whole of a file, and a file made to hold data.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view data);

run_result run_program(const char* exe, std::string_view input, const run_options& opt = {});

// One start of a program by a test. With FILTER_TEST_VALGRIND=1 in the
// environment the program runs under valgrind, which writes its report to
// a file of this launch. run_program makes one for each run; a test that
// starts a program itself makes its own.
struct program_launch {
    std::string valgrind_log; // empty when the program runs on its own
    program_launch();
    ~program_launch();
    program_launch(const program_launch&) = delete;
    program_launch& operator=(const program_launch&) = delete;

    // In the forked child, with its standard streams in place: becomes the
    // program, with the arguments args (exit status 127 if that fails).
    [[noreturn]] void exec(const char* exe, std::span<const char* const> args = {}) const;

    // After the program has ended: fails the current test when valgrind
    // reported an error.
    void check() const;
};

// One whole-program case: the input file and the exact output file.
struct program_case {
    std::string name;
    std::string input;
    std::string output;
    int status = 0;
};

// Standard error without the lines that report unexpected input (codes
// written as 00 00 or with a row byte past 0x7E, shift codes or bytes past
// 0x7F copied, a string left open, a byte dropped, a bad escape's place,
// and the EUC-JP hint, which a pair on its own may give: F0 B1), which
// tests of their own check. The other hints that name the code of the
// input ("looks like") are kept: correct input has none.
std::string without_input_reports(std::string_view err, std::string_view prog);

// Runs every case and compares standard output, standard error (less the
// reports of unexpected input) and the exit status exactly. Standard error is expected_err, and
// after a normal end (status 0) whose input holds bytes other than Ctrl-Z after the Ctrl-Z that
// ended it, the program's report of them (ctrl_z_report). Each input is a regular file.
void check_program_cases(const char* exe, std::span<const program_case> cases,
                         std::string_view expected_err);

// The line a program writes on standard error after it read a regular
// file that ended at a Ctrl-Z followed by bytes that are not all Ctrl-Z,
// and "" for any other input.
std::string ctrl_z_report(std::string_view prog, std::string_view input);

using filter_fn = int (*)(in_stream&, out_stream&);

struct filter_result {
    std::string out;
    int status;
    input_report report; // what a bulk loop found to report
};

// How run_filter runs the streams: the read size, and the reads and the
// writes by threads of their own.
struct stream_setup {
    std::size_t block = STREAM_BLOCK;
    bool threads = false;
};

// Runs a filter loop in this process, the input read in blocks of the given
// size, the output through a buffered stream, the input and output memory
// files; with threads, the reads and the writes each by a thread of its own
// from the first block, whatever the size.
filter_result run_filter(filter_fn filter, std::string_view input, cr_rule rule,
                         stream_setup setup);
inline filter_result run_filter(filter_fn filter, std::string_view input, cr_rule rule,
                                std::size_t block = STREAM_BLOCK) {
    return run_filter(filter, input, rule, stream_setup{block, false});
}

// The bulk loop against the plain loop on one input: the same output and
// status with the input read in blocks of each size from one byte, across
// the vector windows, to the stream block. The first difference is a test
// failure that names the block size and `what`. Returns the plain loop's
// result.
filter_result expect_bulk_as_plain(filter_fn plain, filter_fn bulk, std::string_view input,
                                   cr_rule rule, const std::string& what);

// Output of a shell command (an independent oracle such as iconv) run with
// the given bytes on its standard input.
std::string shell_filter(const std::string& command, std::string_view input);
#endif
