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

#include <cstdint>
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
// out_fd and the plan of their threads, the banner unless --quiet, the
// loop and its end (filter_exit, which closes out_fd).
// Gives the exit status; under --strict a run that would end with 0 after
// a report of unexpected input ends with STRICT_STATUS instead.
int filter_main(const filter_program& program, int argc, const char* const* argv, int in_fd,
                int out_fd);

// What a standard stream is, for the plan of the threads.
enum class stream_kind : unsigned char {
    file,     // a regular file: its size is known, and its reads never wait for long
    pipe,     // a pipe, a socket, a device that is no terminal: a read may wait
    terminal, // read as the user types, written as converted
};
stream_kind stream_kind_of(int fd);

// The threads of one run.
struct thread_plan {
    bool reader;                // the reads by a thread of their own, from the first block
    std::uint32_t writer_after; // blocks the loop writes itself before a thread takes the
                                // writes; RING_NEVER: the loop writes them all
};

// Where the threads start: input from a regular file with THREADS_FROM
// bytes or more to read is read, converted and written by three threads
// from its first block; a longer run from a pipe, whose size is not known,
// has its writes taken by a thread once it has written that much. Starting
// a thread and handing each block from one processor to another cost
// about half a millisecond in all (see CONTRIBUTING.md, Benchmarks, for
// the paired runs behind the figure).
inline constexpr std::uint64_t THREADS_FROM = std::uint64_t{4} << 20;

// The plan, decided once per run: threads only where they measured a
// gain, with more than one processor allowed, in a build that has them,
// and neither to nor from a terminal, which is read as the user types and
// written as converted. Input from a regular file of from bytes or more
// (in_left: the bytes of it to read) gets both threads; a smaller one
// none. A pipe is never read ahead, so a run that stops early leaves the
// rest of it to the next reader as the loop alone does; its writes go to
// a thread once the loop has written from bytes.
thread_plan plan_threads(stream_kind in, std::uint64_t in_left, stream_kind out,
                         unsigned processors, std::uint64_t from = THREADS_FROM);

// Starts the threads of the plan on streams just opened.
void start_threads(in_stream& in, out_stream& out, thread_plan plan);

// The end of a run of program: flushes the output and closes out.fd,
// reports what the input held that was not expected (program.reports),
// reports a failed read, and gives the exit status (1 after an I/O
// failure, status otherwise); a close that fails (a file system that
// reports an error only there) is a write error. After a normal end
// (status 0) it reports unread data after a Ctrl-Z.
int filter_exit(const filter_program& program, in_stream& in, out_stream& out, int status);

#endif
