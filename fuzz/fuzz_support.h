// What the fuzz targets share: the split of a fuzz input into stream
// settings and text, in-process runs of a filter loop on memory files, the
// text-mode translation as a plain model, and the failure report.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include "filter_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using loop_fn = int (*)(in_stream&, out_stream&);

// The first three bytes of a fuzz input set up the streams, so that block
// boundaries fall everywhere in the text and the output buffer fills up at
// every point of the output; the rest is the text.
struct fuzz_input {
    std::size_t block;      // bytes per read of the first program's input
    std::size_t block2;     // the same for a second program (round trips)
    std::size_t out_offset; // bytes already waiting in the output buffer
    std::string_view text;
};

fuzz_input split_fuzz_input(const std::uint8_t* data, std::size_t size);

struct loop_result {
    std::string out; // the output file
    int status;
    input_report report; // what a bulk loop found to report
};

// Runs a filter loop in this process on a memory file holding the text,
// with reads of the given size and the given number of bytes waiting in the
// output buffer before the loop starts (they are taken off again).
loop_result run_loop(loop_fn loop, std::string_view text, cr_rule rule,
                     std::size_t block = STREAM_BLOCK, std::size_t out_offset = 0);

// The bytes a program receives from a file: the input ends at the first
// Ctrl-Z, and CRs are dropped by the rule.
std::string received(std::string_view file, cr_rule rule);

// The fuzz input and the failed property on standard error, then abort(),
// which the fuzzer records as a finding.
[[noreturn]] void fuzz_failure(const char* property, std::string_view text,
                               std::string_view got = {}, std::string_view want = {});

// Each loop, run with the fuzz input's stream settings, gives the output
// and status of a run of the plain loop (loops[0]) with default streams.
void check_same_at_every_block(const loop_fn* loops, std::size_t count, const fuzz_input& f,
                               cr_rule rule, const loop_result& want);

// Runs the plain loop on the fuzz text with default streams, checks that
// every loop gives the same with the fuzz input's stream settings, and
// returns that run.
template <std::size_t N>
loop_result run_every_loop(const loop_fn (&loops)[N], const fuzz_input& f, cr_rule rule) {
    loop_result want = run_loop(loops[0], f.text, rule);
    check_same_at_every_block(loops, N, f, rule, want);
    return want;
}

#endif
