// quendal on any bytes:
// - every loop gives the same output at every block size;
// - the output is as long as the data bytes outside runs (an LF counted
//   twice, as CR LF) plus two bytes for each completed pair of data bytes
//   inside runs, a byte held across a KANJI_OUT pairing with the next one;
// - the shift codes never reach the output.
#include "quendal.h"

#include "bytes.h"
#include "fuzz_support.h"
#include "sjis_code.h"

namespace {

constexpr loop_fn LOOPS[] = {
    quendal_filter,
    quendal_filter_bulk,
};

std::size_t expected_length(std::string_view text) {
    bool in_run = false;
    std::size_t outside = 0, inside = 0;
    for (char c : received(text, cr_rule::before_lf)) {
        if (c == KANJI_IN)
            in_run = true;
        else if (c == KANJI_OUT)
            in_run = false;
        else if (in_run)
            ++inside;
        else
            outside += c == '\n' ? 2 : 1;
    }
    return outside + inside / 2 * 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_input f = split_fuzz_input(data, size);

    const loop_result want = run_every_loop(LOOPS, f, cr_rule::before_lf);
    if (want.status != 0) fuzz_failure("quendal ends with status 0", f.text);
    if (want.out.size() != expected_length(f.text))
        fuzz_failure("quendal writes the bytes outside runs and two per completed pair", f.text,
                     want.out);
    if (want.out.find_first_of("\x0E\x0F") != std::string::npos)
        fuzz_failure("quendal never writes a shift code", f.text, want.out);
    return 0;
}
