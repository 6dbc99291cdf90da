// In-process runs of a filter loop, on memory files; the same on every
// system.
#include "filter_main.h"
#include "memory_file.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

filter_result run_filter(filter_fn filter, std::string_view input, cr_rule rule,
                         stream_setup setup) {
    const int in_fd = memory_file(input);
    const int out_fd = memory_file();
    // Left uninitialised, as the open functions find the static streams of
    // a program: their blocks are large, and a test may run this often.
    auto in = std::make_unique_for_overwrite<in_stream>();
    auto out = std::make_unique_for_overwrite<out_stream>();
    in_open(*in, in_fd, rule, setup.block);
    out_open(*out, out_fd, "test");
    if (setup.threads) start_threads(*in, *out, thread_plan{true, 0});
    filter_result r;
    r.status = filter(*in, *out);
    in_close(*in);
    out->flush();
    r.out = memory_file_contents(out_fd);
    r.report = in->report;
    ::close(in_fd);
    ::close(out_fd);
    return r;
}

// Runs the plain filter once as the reference and the bulk filter with each block size, so results
// must not depend on where blocks end. The reference is returned for the caller's own checks.
filter_result expect_bulk_as_plain(filter_fn plain, filter_fn bulk, std::string_view input,
                                   cr_rule rule, const std::string& what) {
    filter_result want = run_filter(plain, input, rule);
    for (std::size_t block : {1, 2, 3, 15, 16, 17, 31, 64, 512, 4096, 65536}) {
        const filter_result got = run_filter(bulk, input, rule, block);
        if (got.out != want.out || got.status != want.status) {
            ADD_FAILURE() << what << ", block " << block << ": bulk output "
                          << (got.out == want.out ? "same" : "differs") << ", status " << got.status
                          << " against " << want.status;
            // One failure per input is enough; the remaining sizes are not run.
            break;
        }
    }
    return want;
}
