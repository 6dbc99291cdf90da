#include "quendal.h"

#include "sjis_code.h"

#include <cstdint>

// Inside a kanji run every two data bytes are a JIS code and become its
// Shift_JIS pair; outside one every data byte is copied. The shift codes
// are never written and never half of a pair.
//
// The two flags are independent: a shift code changes kanji_mode alone, so
// a first byte held when a run closes stays held through the single-byte
// characters after it and is completed by the first data byte of a later
// run. A byte still held at the end of the input is dropped.
int quendal_filter(in_stream& in, out_stream& out) {
    bool kanji_mode = false;   // the last shift code read was KANJI_IN
    bool byte_pending = false; // a first byte is held in pair_code
    std::uint16_t pair_code = 0;
    for (int c; (c = in.get()) >= 0;) {
        if (c == KANJI_IN) {
            kanji_mode = true;
        } else if (c == KANJI_OUT) {
            kanji_mode = false;
        } else if (!kanji_mode) {
            out.put(static_cast<unsigned char>(c));
        } else if (!byte_pending) {
            byte_pending = true;
            pair_code = static_cast<std::uint16_t>(c << 8);
        } else {
            byte_pending = false;
            pair_code |= static_cast<std::uint16_t>(c);
            // A byte outside 0x21..0x7E gives 0, written as 0x00 0x00.
            const std::uint16_t sjis = jis_to_sjis(pair_code);
            out.put(static_cast<unsigned char>(sjis >> 8));
            out.put(static_cast<unsigned char>(sjis & 0xFF));
        }
    }
    return 0;
}
