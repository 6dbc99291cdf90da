#include "varnhold.h"

#include "sjis_code.h"

#include <cstdint>

namespace {

// "0x" and two upper-case hexadecimal digits.
void put_byte_constant(out_stream& out, unsigned b) {
    out.put('0');
    out.put('x');
    out.put(static_cast<unsigned char>(HEX_DIGITS[(b >> 4) & 0xF]));
    out.put(static_cast<unsigned char>(HEX_DIGITS[b & 0xF]));
}

} // namespace

// Each double-byte character becomes its JIS code as two byte constants,
// row byte first, "0xRR,0xCC". Double quotes are dropped and switch the
// quoted state, in which a comma follows each converted character unless the
// next byte of the chunk closes the string. The state belongs to the whole
// input: a line end or a chunk boundary changes none of it.
int varnhold_filter(in_stream& in, out_stream& out) {
    bool in_quotes = false;    // an odd number of double quotes read so far
    bool byte_pending = false; // a lead byte is held in pair_code
    std::uint16_t pair_code = 0;
    unsigned char line[LINE_BUFFER];
    // A chunk ends after an LF or after LINE_BUFFER - 1 bytes; its length,
    // not a terminator, ends the scan, so a 0x00 is an ordinary byte.
    for (std::size_t len; (len = in_read_chunk(in, line, LINE_BUFFER - 1)) > 0;) {
        for (std::size_t i = 0; i < len; ++i) {
            const unsigned char c = line[i];
            if (c == '\n') {
                out.put('\n');
            } else if (c == '"') {
                in_quotes = !in_quotes;
            } else if (byte_pending) {
                // Whatever the byte is, it completes the pair.
                pair_code |= c;
                const std::uint16_t jis = sjis_to_jis(pair_code);
                put_byte_constant(out, jis >> 8);
                out.put(',');
                put_byte_constant(out, jis & 0xFF);
                // The look-ahead sees this chunk only: a trail byte that ends
                // the chunk is followed by a comma.
                if (in_quotes && (i + 1 == len || line[i + 1] != '"')) out.put(',');
                byte_pending = false;
            } else if (is_sjis_lead(c)) {
                byte_pending = true;
                pair_code = static_cast<std::uint16_t>(c << 8);
            } else {
                out.put(c);
            }
        }
    }
    return 0;
}
