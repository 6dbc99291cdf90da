// dellmoor on any bytes:
// - every loop gives the same output and status at every block size;
// - the run ends with status 0, or with status 255 and the syntax error
//   message as the last bytes of the output;
// - a byte 0xA1..0xDF in the output stands for an escape or for itself,
//   so there are no more of them than escapes and such bytes in the input.
#include "dellmoor.h"

#include "bytes.h"
#include "fuzz_support.h"

#include <algorithm>

namespace {

constexpr loop_fn LOOPS[] = {
    dellmoor_filter,
    dellmoor_filter_bulk,
};

constexpr std::string_view MESSAGE = "Syntax error detected by \\x??\r\n";

bool is_kana(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b >= 0xA1 && b <= 0xDF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_input f = split_fuzz_input(data, size);

    const loop_result want = run_every_loop(LOOPS, f, cr_rule::before_lf);
    const std::string_view out = want.out;
    if (want.status == DELLMOOR_SYNTAX_ERROR) {
        if (out.size() < MESSAGE.size() || out.substr(out.size() - MESSAGE.size()) != MESSAGE)
            fuzz_failure("after a syntax error the message ends the output", f.text, out);
    } else if (want.status != 0) {
        fuzz_failure("dellmoor ends with status 0 or 255", f.text, out);
    }

    const std::string in = received(f.text, cr_rule::before_lf);
    std::size_t escapes = 0;
    for (std::size_t i = in.find('\\'); i != std::string::npos; i = in.find('\\', i + 1))
        ++escapes;
    const auto kana_in = static_cast<std::size_t>(std::count_if(in.begin(), in.end(), is_kana));
    const auto kana_out = static_cast<std::size_t>(std::count_if(out.begin(), out.end(), is_kana));
    if (kana_out > kana_in + escapes)
        fuzz_failure("each half-width katakana byte written stands for one read or an escape",
                     f.text, out);
    return 0;
}
