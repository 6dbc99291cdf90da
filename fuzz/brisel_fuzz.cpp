// brisel, and brisel then quendal, on any bytes:
// - every loop gives the same output at every block size;
// - the output is well-formed shift-coded JIS text: kanji runs open with
//   KANJI_IN, hold one or more JIS codes (both bytes 0x21..0x7E, rows up to
//   0x98, or 0x00 0x00 for an invalid pair) and close with KANJI_OUT right
//   before a single-byte character, or at the end of the text; outside runs
//   there is no lead byte, and shift codes only where the input had them;
// - text of the round-trip domain comes back from quendal unchanged.
#include "brisel.h"
#include "quendal.h"

#include "bytes.h"
#include "fuzz_support.h"
#include "sjis_code.h"

namespace {

constexpr loop_fn LOOPS[] = {
    brisel_filter,
    brisel_filter_bulk,
};

// The states of a reader of the output, one bit each; a set of them is
// kept, since a copied 0x0E outside a run reads like KANJI_IN.
enum : unsigned {
    OUTSIDE = 1,   // outside a run
    OPENED = 2,    // after KANJI_IN, before the first code
    HALF_ZERO = 4, // after the 0x00 of an invalid pair
    HALF = 8,      // after the row byte of a code
    IN_RUN = 16,   // after a complete code
    CLOSED = 32,   // after KANJI_OUT: a single-byte character must follow
};

void check_shift_coded(std::string_view text, std::string_view out, bool copied_shift_codes) {
    auto single = [&](unsigned char c) {
        if (c == KANJI_IN || c == KANJI_OUT) return copied_shift_codes;
        return !is_sjis_lead(c) && c != CTRL_Z;
    };
    unsigned states = OUTSIDE;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        unsigned next = 0;
        if ((states & (OUTSIDE | CLOSED)) && single(c)) next |= OUTSIDE;
        if ((states & OUTSIDE) && c == KANJI_IN) next |= OPENED;
        if (states & (OPENED | IN_RUN)) {
            if (c == 0x00) next |= HALF_ZERO;
            if (c >= 0x21 && c <= 0x98) next |= HALF;
        }
        if ((states & IN_RUN) && c == KANJI_OUT) next |= CLOSED;
        if ((states & HALF_ZERO) && c == 0x00) next |= IN_RUN;
        if ((states & HALF) && c >= 0x21 && c <= 0x7E) next |= IN_RUN;
        if (next == 0)
            fuzz_failure("brisel writes well-formed shift-coded JIS text", text, out.substr(i),
                         "(the output from the first byte that breaks the format)");
        if (c == '\n' && (i == 0 || out[i - 1] != '\r'))
            fuzz_failure("every line end is written as CR LF", text, out);
        states = next;
    }
    if ((states & (OUTSIDE | IN_RUN)) == 0)
        fuzz_failure("the text ends outside a run or after a complete code", text, out);
}

// The fuzz text made into text that the round trip gives back: valid pairs
// with lead bytes up to 0xEF, single-byte characters other than the shift
// codes and Ctrl-Z, and no lead byte at the end.
std::string round_trip_domain(std::string_view text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_sjis_lead(c)) {
            if (i + 1 == text.size()) break;
            if (c >= 0xF0) c = static_cast<unsigned char>(c - 0x10);
            unsigned char t = static_cast<unsigned char>(text[++i]);
            if (!is_sjis_trail(t)) t = static_cast<unsigned char>(0x40 + t % 0x3F);
            s.push_back(static_cast<char>(c));
            s.push_back(static_cast<char>(t));
        } else if (c == KANJI_IN || c == KANJI_OUT || c == CTRL_Z) {
            s.push_back(static_cast<char>(c + 0x30));
        } else {
            s.push_back(static_cast<char>(c));
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_input f = split_fuzz_input(data, size);

    const loop_result want = run_every_loop(LOOPS, f, cr_rule::before_lf);
    const std::string in = received(f.text, cr_rule::before_lf);
    const bool copied_shift_codes = in.find(static_cast<char>(KANJI_IN)) != std::string::npos ||
                                    in.find(static_cast<char>(KANJI_OUT)) != std::string::npos;
    check_shift_coded(f.text, want.out, copied_shift_codes);
    if (want.status != 0) fuzz_failure("brisel ends with status 0", f.text);

    const std::string domain = round_trip_domain(f.text);
    const loop_result jis =
        run_loop(LOOPS[std::size(LOOPS) - 1], domain, cr_rule::before_lf, f.block, f.out_offset);
    const loop_result back = run_loop(quendal_filter, jis.out, cr_rule::before_lf, f.block2);
    const std::string expected = crlf(received(domain, cr_rule::before_lf));
    if (back.out != expected)
        fuzz_failure("quendal gives back what brisel read", domain, back.out, expected);
    return 0;
}
