#include "brisel.h"

#include "sjis_code.h"

#include <cstdint>

// Each double-byte character becomes its JIS code; a run of them stands
// between KANJI_IN and KANJI_OUT. A run opens only when its first pair is
// complete, and nothing is added at the end of the input.
int brisel_filter(in_stream& in, out_stream& out) {
    bool kanji_mode = false;   // KANJI_IN written, no KANJI_OUT since
    bool byte_pending = false; // a lead byte is held in pair_code
    std::uint16_t pair_code = 0;
    for (int c; (c = in.get()) >= 0;) {
        if (byte_pending) {
            // Whatever the byte is, it completes the pair.
            pair_code |= static_cast<std::uint16_t>(c);
            const std::uint16_t jis = sjis_to_jis(pair_code);
            if (!kanji_mode) {
                kanji_mode = true;
                out.put(KANJI_IN);
            }
            out.put(static_cast<unsigned char>(jis >> 8));
            out.put(static_cast<unsigned char>(jis & 0xFF));
            byte_pending = false;
        } else if (is_sjis_lead(static_cast<unsigned>(c))) {
            byte_pending = true;
            pair_code = static_cast<std::uint16_t>(c << 8);
        } else {
            if (kanji_mode) {
                kanji_mode = false;
                out.put(KANJI_OUT);
            }
            out.put(static_cast<unsigned char>(c));
        }
    }
    return 0;
}
