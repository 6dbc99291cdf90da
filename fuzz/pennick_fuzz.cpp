// pennick, and pennick then dellmoor, on any bytes:
// - every loop of each program gives the same output at every block size;
// - pennick's output holds no half-width katakana byte that stands on its
//   own: a byte 0xA1..0xDF comes only right after a lead byte;
// - dellmoor gives back the text exactly when pennick reports no backslash.
#include "dellmoor.h"
#include "pennick.h"

#include "bytes.h"
#include "fuzz_support.h"
#include "sjis_code.h"

namespace {

constexpr loop_fn LOOPS[] = {
    pennick_filter,
    pennick_filter_bulk,
};

constexpr loop_fn BACK_LOOPS[] = {
    dellmoor_filter,
    dellmoor_filter_bulk,
};

void check_no_lone_kana(std::string_view text, std::string_view out) {
    bool trail_next = false;
    for (char ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!trail_next && c >= 0xA1 && c <= 0xDF)
            fuzz_failure("pennick leaves no half-width katakana byte of its own", text, out);
        trail_next = !trail_next && is_sjis_lead(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_input f = split_fuzz_input(data, size);

    const loop_result want = run_every_loop(LOOPS, f, cr_rule::before_lf);
    if (want.status != 0) fuzz_failure("pennick ends with status 0", f.text);
    check_no_lone_kana(f.text, want.out);

    const loop_result escaped =
        run_loop(LOOPS[std::size(LOOPS) - 1], f.text, cr_rule::before_lf, f.block, f.out_offset);
    const fuzz_input back_input{f.block2, f.block, f.out_offset, escaped.out};
    const loop_result back = run_every_loop(BACK_LOOPS, back_input, cr_rule::before_lf);
    const std::string expected = crlf(received(f.text, cr_rule::before_lf));
    const bool given_back = back.status == 0 && back.out == expected;
    if (given_back != (escaped.report.kinds[PENNICK_BACKSLASHES_LOST].count == 0))
        fuzz_failure(given_back ? "pennick reports no backslash that dellmoor gives back"
                                : "dellmoor gives back what pennick read, unless pennick reports "
                                  "a backslash",
                     f.text, back.out, expected);
    return 0;
}
