// Shift_JIS byte classes and the arithmetic conversion between Shift_JIS
// double-byte codes and JIS X 0208 codes.
//
// A Shift_JIS code is a 16-bit value with the lead byte in bits 15..8 and the
// trail byte in bits 7..0. A JIS code holds the row byte (row + 0x20) in bits
// 15..8 and the cell byte (cell + 0x20) in bits 7..0. Both conversions give 0
// for an argument they do not convert; no converted code is 0, since every
// converted result has a low byte of at least 0x21.
#ifndef SJIS_CODE_H
#define SJIS_CODE_H

#include <array>
#include <cstdint>

inline constexpr std::uint8_t CLASS_LEAD = 0x04;
inline constexpr std::uint8_t CLASS_TRAIL = 0x08;
inline constexpr std::uint8_t CLASS_KANA_PUNCT = 0x02; // 0xA1..0xA5
inline constexpr std::uint8_t CLASS_KANA = 0x01;       // 0xA6..0xDF

// The shift codes of shift-coded JIS text: a kanji run stands between them.
inline constexpr unsigned char KANJI_IN = 0x0E;  // SO
inline constexpr unsigned char KANJI_OUT = 0x0F; // SI

namespace sjis_detail {
constexpr std::array<std::uint8_t, 256> make_byte_class() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint8_t c = 0;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) c |= CLASS_LEAD;
        if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) c |= CLASS_TRAIL;
        if (b >= 0xA1 && b <= 0xA5) c |= CLASS_KANA_PUNCT;
        if (b >= 0xA6 && b <= 0xDF) c |= CLASS_KANA;
        t[b] = c;
    }
    return t;
}
} // namespace sjis_detail

// The class bits of every byte value.
inline constexpr std::array<std::uint8_t, 256> sjis_byte_class = sjis_detail::make_byte_class();

// The lead bytes with bit 5 flipped are one range: 0x81..0x9F become
// 0xA1..0xBF and 0xE0..0xFC become 0xC0..0xDC, and no other byte lands in
// 0xA1..0xDC. The vector levels test them so, with one compare for both.
inline constexpr unsigned char LEAD_FLIP = 0x20;
inline constexpr unsigned char FLIPPED_LEAD_LOW = 0xA1;
inline constexpr unsigned char FLIPPED_LEAD_HIGH = 0xDC;

// 0x81..0x9F and 0xE0..0xFC. Only the low 8 bits of the argument count.
constexpr bool is_sjis_lead(unsigned b) {
    return (sjis_byte_class[b & 0xFF] & CLASS_LEAD) != 0;
}

// 0x40..0x7E and 0x80..0xFC. Only the low 8 bits of the argument count.
constexpr bool is_sjis_trail(unsigned b) {
    return (sjis_byte_class[b & 0xFF] & CLASS_TRAIL) != 0;
}

// Shift_JIS code to JIS code; 0 when the lead or the trail byte is not one.
// Lead bytes 0xF0..0xFC go through the same arithmetic and give rows
// 0x7F..0x98, outside JIS X 0208; they are returned all the same.
constexpr std::uint16_t sjis_to_jis(std::uint16_t code) {
    const unsigned s1 = code >> 8;
    const unsigned s2 = code & 0xFF;
    if (!is_sjis_lead(s1) || !is_sjis_trail(s2)) return 0;
    const unsigned k = s1 <= 0x9F ? s1 - 0x81 : s1 - 0xC1;
    unsigned j1, j2;
    if (s2 >= 0x9F) {
        j1 = 2 * k + 0x22;
        j2 = s2 - 0x7E;
    } else {
        j1 = 2 * k + 0x21;
        j2 = s2 <= 0x7E ? s2 - 0x1F : s2 - 0x20;
    }
    return static_cast<std::uint16_t>(j1 << 8 | j2);
}

// True for the row bytes of the rows that JIS X 0208 leaves without a
// character: 9..15 (0x29..0x2F) and 85..94 (0x75..0x7E). Shift_JIS puts
// vendor characters there (lead bytes 0x85..0x88, 0xEB..0xEF): NEC's
// circled digits and Roman numerals in row 13, IBM's kanji in 89..92.
constexpr bool is_empty_jis_row(unsigned row) {
    return (row >= 0x29 && row <= 0x2F) || (row >= 0x75 && row <= 0x7E);
}

// The lead bytes whose pairs may lie outside the rows of JIS X 0208 that
// hold characters: 0x85..0x88 (rows 9..15, and 16 of 0x88's trail bytes
// 0x9F on) and 0xEB..0xFC (rows 85..94 and past 94).
// (rare_leads of bits.h gives them as a mask.)
constexpr bool is_rare_lead(unsigned b) {
    return (b >= 0x85 && b <= 0x88) || (b >= 0xEB && b <= 0xFC);
}

// The Shift_JIS lead byte of the codes whose first byte is j1 (0x21..0x7E).
constexpr unsigned sjis_lead_of(unsigned j1) {
    return (j1 - 1) / 2 + (j1 <= 0x5E ? 0x71 : 0xB1);
}

// JIS code to Shift_JIS code; 0 when either byte lies outside 0x21..0x7E.
constexpr std::uint16_t jis_to_sjis(std::uint16_t code) {
    const unsigned j1 = code >> 8;
    const unsigned j2 = code & 0xFF;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    const unsigned s1 = sjis_lead_of(j1);
    unsigned s2;
    if (j1 & 1)
        s2 = j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20;
    else
        s2 = j2 + 0x7E;
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

#endif
