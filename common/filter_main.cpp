#include "filter_main.h"

#include "platform.h"

namespace {

// The streams of the one run of a process; their buffers are too large
// for the stack.
in_stream in;
out_stream out;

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
    overlap_as_input(out, in);
    if (!options.quiet && !program.banner.empty())
        write_banner(program.banner, program.banner_utf8);
    const int status = filter_exit(in, out, program.filter(in, out));
    return options.strict && status == 0 && unexpected_input_reported() ? STRICT_STATUS : status;
}
