#include "filter_main.h"

#include "banner.h"
#include "diagnostics.h"
#include "input_report.h"
#include "platform.h"
#include "same_file.h"

namespace {

// The streams of the one run of a process; their buffers are too large
// for the stack.
in_stream in;
out_stream out;

// What the reports need to know of the input stream.
input_source source_of(const in_stream& s) {
    return {s.fd, s.in_file, s.start, s.ctrl_z_at, s.read_past_ctrl_z};
}

} // namespace

int filter_main(const filter_program& program, int argc, const char* const* argv, int in_fd,
                int out_fd) {
    sys_start();
    filter_options options;
    if (const int status = command_line(program.info, !program.banner.empty(), argc, argv, options);
        status != RUN_FILTER)
        return status;
    in_open(in, in_fd, program.rule);
    out_open(out, out_fd, program.info.name);
    if (refuse_same_file(in, out)) return 1;
    start_threads(
        in, out,
        plan_threads(stream_kind_of(in_fd), in.left, stream_kind_of(out_fd), sys_processors()));
    if (!options.quiet && !program.banner.empty())
        write_banner(program.banner, program.banner_utf8);
    const int status = filter_exit(program, in, out, program.filter(in, out));
    return options.strict && status == 0 && unexpected_input_reported() ? STRICT_STATUS : status;
}

stream_kind stream_kind_of(int fd) {
    if (sys_is_regular_file(fd)) return stream_kind::file;
    return sys_is_terminal(fd) ? stream_kind::terminal : stream_kind::pipe;
}

thread_plan plan_threads(stream_kind in, std::uint64_t in_left, stream_kind out,
                         unsigned processors, std::uint64_t from) {
    constexpr thread_plan none{false, RING_NEVER};
    if (!IO_THREADS || processors < 2 || in == stream_kind::terminal ||
        out == stream_kind::terminal)
        return none;
    if (in == stream_kind::file) return in_left >= from ? thread_plan{true, 0} : none;
    const std::uint64_t blocks = (from + STREAM_BLOCK - 1) / STREAM_BLOCK;
    return {false, blocks < RING_NEVER ? static_cast<std::uint32_t>(blocks) : RING_NEVER};
}

void start_threads(in_stream& in, out_stream& out, thread_plan plan) {
    if (plan.reader) in_start_reader(in);
    if (plan.writer_after != RING_NEVER) out_start_writer(out, plan.writer_after);
}

int filter_exit(const filter_program& program, in_stream& in, out_stream& out, int status) {
    in_close(in);
    out.flush();
    // What is said about the input starts a line of its own on a terminal
    // that shows the output too.
    reports_start_line(out.line_open && sys_same_terminal(out.fd, 2));
    if (program.reports != nullptr)
        report_input({out.prog, program.reports, program.info.input, program.info.output},
                     in.report, source_of(in));
    // Output that was never written must still have had somewhere to go,
    // and some file systems report a failed write only when it is closed.
    int err = 0;
    if (!sys_close(out.fd, err)) {
        report_error(out.prog, "write error", err);
        status = 1;
    } else if (in.error != 0) {
        report_error(out.prog, "read error", in.error);
        status = 1;
    } else if (status == 0) {
        report_ctrl_z_end(out.prog, source_of(in), in.report.lfs);
    }
    reports_start_line(false);
    return status;
}
