// varnhold on any bytes:
// - every loop gives the same output at every block size;
// - the output has as many line ends as the input, each as CR LF;
// - read alongside the input, the output holds the copied bytes in their
//   order and, between them, only the hex pair "0xRR,0xCC" of each
//   completed Shift_JIS pair (its JIS code, upper-case digits) and the comma
//   that follows a pair in quotes unless the closing quote comes next in
//   the same chunk.
#include "varnhold.h"

#include "bytes.h"
#include "fuzz_support.h"
#include "hex_digits.h"
#include "sjis_code.h"

#include <algorithm>

namespace {

constexpr loop_fn LOOPS[] = {
    varnhold_filter,
    varnhold_filter_bulk,
};

std::string hex_pair(unsigned jis) {
    const char pair[] = {'0', 'x', HEX_DIGITS[jis >> 12 & 0xF], HEX_DIGITS[jis >> 8 & 0xF], ',',
                         '0', 'x', HEX_DIGITS[jis >> 4 & 0xF],  HEX_DIGITS[jis & 0xF]};
    return std::string(pair, sizeof pair);
}

void check_hex_list(std::string_view text, std::string_view out) {
    const std::string in = received(text, cr_rule::every);
    if (std::count(out.begin(), out.end(), '\n') != std::count(in.begin(), in.end(), '\n'))
        fuzz_failure("as many line ends out as in", text, out);

    std::size_t pos = 0;
    auto expect = [&](std::string_view bytes, const char* property) {
        if (out.compare(pos, bytes.size(), bytes) != 0)
            fuzz_failure(property, text, out.substr(pos), bytes);
        pos += bytes.size();
    };
    bool in_quotes = false, lead_held = false;
    unsigned lead = 0;
    std::size_t chunk_pos = 0; // bytes of the chunk before this one
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        const bool last_in_chunk = c == '\n' || chunk_pos + 1 == LINE_BUFFER - 1;
        if (c == '\n') {
            expect("\r\n", "each line end is written as CR LF");
        } else if (c == '"') {
            in_quotes = !in_quotes;
        } else if (lead_held) {
            lead_held = false;
            expect(hex_pair(sjis_to_jis(static_cast<std::uint16_t>(lead << 8 | c))),
                   "a pair is written as the hex pair of its JIS code");
            const bool closing_next = !last_in_chunk && i + 1 < in.size() && in[i + 1] == '"';
            if (in_quotes && !closing_next) expect(",", "a comma follows a pair in quotes");
        } else if (is_sjis_lead(c)) {
            lead_held = true;
            lead = c;
        } else {
            expect(std::string_view(in).substr(i, 1), "the other bytes are copied in order");
        }
        chunk_pos = last_in_chunk ? 0 : chunk_pos + 1;
    }
    if (pos != out.size())
        fuzz_failure("nothing else is written", text, out.substr(pos), "(nothing)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_input f = split_fuzz_input(data, size);

    const loop_result want = run_every_loop(LOOPS, f, cr_rule::every);
    if (want.status != 0) fuzz_failure("varnhold ends with status 0", f.text);
    check_hex_list(f.text, want.out);
    return 0;
}
