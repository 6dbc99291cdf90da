// The main routine that the five filters share. A program is its data: the
// texts of its command line, its banner in two codes, the rule for CRs in
// its input, its loop and the texts of its reports, each given once in the
// program's folder. Its main binds the standard handles and hands them
// here.
#ifndef FILTER_MAIN_H
#define FILTER_MAIN_H

#include "command_line.h"
#include "filter_stream.h"
#include "input_report.h"

#include <span>

using filter_loop = int (*)(in_stream&, out_stream&);

struct filter_program {
    program_info info;
    // The usage banner, in Shift_JIS and in UTF-8 (see write_banner); both
    // empty for a program that writes none.
    std::span<const char* const> banner;
    std::span<const char8_t* const> banner_utf8;
    cr_rule rule;
    filter_loop filter;
    const report_texts* reports; // what filter_exit says about the input
};

// A whole run: the command line (command_line.h), the streams on in_fd and
// out_fd, the banner unless --quiet, the loop and its end (filter_exit).
// Gives the exit status; under --strict a run that would end with 0 after
// a report of unexpected input ends with STRICT_STATUS instead.
int filter_main(const filter_program& program, int argc, const char* const* argv, int in_fd,
                int out_fd);

// The end of a run: flushes standard output, reports what the input held
// that was not expected, reports a failed read, and gives the exit status
// (1 after an I/O failure, status otherwise). After a normal end (status
// 0) it reports unread data after a Ctrl-Z.
int filter_exit(in_stream& in, out_stream& out, int status);

#endif
