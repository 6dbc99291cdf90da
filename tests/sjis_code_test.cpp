/*
 * Checks the byte classes and the two code conversions in three ways: against tables of
 * written-out values, by sweeping all 16-bit codes, and against the output of glibc's iconv. The
 * class tests matter to the rest, because is_sjis_lead and is_sjis_trail decide in the sweeps
 * which codes count as valid. The round-trip test ties the two conversions to each other, so an
 * error that both shared would show only in the tables or in the iconv comparison.
 */
#include "sjis_code.h"

#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A run of byte values with the same class entry; both ends are inclusive, so a single byte such
// as 0x7F has first equal to last.
struct class_range {
    unsigned first, last;
    // In the ranges below, bit 0x08 is set for exactly the trail bytes and bit 0x04 for exactly
    // the lead bytes: 0x0C is both, 0x08 a trail only.
    std::uint8_t entry;
};

// The class table written out range by range.
constexpr class_range CLASS_RANGES[] = {
    {0x00, 0x3F, 0x00}, {0x40, 0x7E, 0x08}, {0x7F, 0x7F, 0x00}, {0x80, 0x80, 0x08},
    {0x81, 0x9F, 0x0C}, {0xA0, 0xA0, 0x08}, {0xA1, 0xA5, 0x0A}, {0xA6, 0xDF, 0x09},
    {0xE0, 0xFC, 0x0C}, {0xFD, 0xFF, 0x00},
};

TEST(ByteClass, EveryEntryMatchesItsRange) {
    unsigned next = 0;
    for (const class_range& r : CLASS_RANGES) {
        // Each range must start where the one before ended, so a gap or an overlap in the list
        // stops the test instead of leaving bytes unchecked.
        ASSERT_EQ(r.first, next);
        for (unsigned b = r.first; b <= r.last; ++b) {
            EXPECT_EQ(sjis_byte_class[b], r.entry) << std::hex << b;
            // Worked out from the bounds rather than from the entry, so the functions are checked
            // independently of the table.
            bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
            EXPECT_EQ(is_sjis_lead(b), lead) << std::hex << b;
            EXPECT_EQ(is_sjis_trail(b), trail) << std::hex << b;
            // Only the low 8 bits count.
            EXPECT_EQ(is_sjis_lead(b | 0x1200), lead) << std::hex << b;
        }
        next = r.last + 1;
    }
    // Together with the check on r.first, this proves that the ranges cover all 256 byte values
    // once.
    EXPECT_EQ(next, 256u);
}

// The bytes on either side of each boundary. 0x7F is the hole in the trail range, and 0xA0 to 0xDF
// are trails but not leads.
TEST(ByteClass, EdgeBytes) {
    struct {
        unsigned byte;
        bool lead, trail;
    } const cases[] = {
        {0x3F, false, false}, {0x40, false, true},  {0x7E, false, true}, {0x7F, false, false},
        {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},  {0xA0, false, true},
        {0xA1, false, true},  {0xDF, false, true},  {0xE0, true, true},  {0xFC, true, true},
        {0xFD, false, false}, {0xFF, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_sjis_lead(c.byte), c.lead) << std::hex << c.byte;
        EXPECT_EQ(is_sjis_trail(c.byte), c.trail) << std::hex << c.byte;
    }
}

// One lead byte covers two JIS rows: 0x8140 to 0x819E give row 0x21, and 0x819F starts row 0x22.
// For 0x889F the lead is 7 past 0x81, so its rows are 0x2F and 0x30, and trail 0x9F opens the
// second: 0x3021. Invalid codes give 0.
TEST(Conversion, SjisToJisTable) {
    struct {
        std::uint16_t arg, result;
    } const cases[] = {
        {0x8140, 0x2121}, {0x817E, 0x215F}, {0x817F, 0},      {0x8180, 0x2160}, {0x819E, 0x217E},
        {0x819F, 0x2221}, {0x81A0, 0x2222}, {0x81FC, 0x227E}, {0x81FD, 0},      {0x813F, 0},
        {0x82A0, 0x2422}, {0x889F, 0x3021}, {0x9FFC, 0x5E7E}, {0xE040, 0x5F21}, {0xEFFC, 0x7E7E},
        {0xF040, 0x7F21}, {0xFC40, 0x9721}, {0xFCFC, 0x987E}, {0x8040, 0},      {0xA040, 0},
        {0xFD40, 0},      {0x0041, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sjis_to_jis(c.arg), c.result) << std::hex << c.arg;
}

// The inverse, defined only for rows and cells 0x21 to 0x7E. 0x7F21 gives 0 here, although
// sjis_to_jis produces it from 0xF040.
TEST(Conversion, JisToSjisTable) {
    struct {
        std::uint16_t arg, result;
    } const cases[] = {
        {0x2121, 0x8140}, {0x215F, 0x817E}, {0x2160, 0x8180}, {0x217E, 0x819E},
        {0x2221, 0x819F}, {0x3021, 0x889F}, {0x5E7E, 0x9FFC}, {0x5F21, 0xE040},
        {0x7E21, 0xEF9F}, {0x7E7E, 0xEFFC}, {0x2020, 0},      {0x217F, 0},
        {0x2180, 0},      {0x7E20, 0},      {0x7F21, 0},      {0x0000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jis_to_sjis(c.arg), c.result) << std::hex << c.arg;
}

TEST(Conversion, SjisToJisIsNonZeroExactlyForValidCodes) {
    unsigned valid = 0;
    for (unsigned code = 0; code < 0x10000; ++code) {
        const bool ok = is_sjis_lead(code >> 8) && is_sjis_trail(code & 0xFF);
        const std::uint16_t jis = sjis_to_jis(static_cast<std::uint16_t>(code));
        // ASSERT rather than EXPECT: the first wrong code ends the test, which could otherwise
        // report thousands.
        ASSERT_EQ(jis != 0, ok) << std::hex << code;
        if (ok) {
            ++valid;
            // Both bytes of the result are in the JIS cell range, rows up to 0x98.
            ASSERT_GE(jis & 0xFF, 0x21u);
            ASSERT_LE(jis & 0xFF, 0x7Eu);
            ASSERT_GE(jis >> 8, 0x21u);
            // 60 lead bytes at two rows each make 120 rows, and 0x21 + 119 is 0x98.
            ASSERT_LE(jis >> 8, 0x98u);
        }
    }
    // 60 lead bytes (31 + 29) times 188 trail bytes (63 + 125).
    EXPECT_EQ(valid, 11280u);
}

TEST(Conversion, RoundTripsOverTheJisRange) {
    unsigned jis_codes = 0, beyond = 0;
    for (unsigned code = 0; code < 0x10000; ++code) {
        // The same number is read twice in this loop, first as a JIS code and further down as a
        // Shift_JIS code.
        const unsigned j1 = code >> 8, j2 = code & 0xFF;
        const std::uint16_t sjis = jis_to_sjis(static_cast<std::uint16_t>(code));
        if (j1 >= 0x21 && j1 <= 0x7E && j2 >= 0x21 && j2 <= 0x7E) {
            ++jis_codes;
            ASSERT_NE(sjis, 0) << std::hex << code;
            ASSERT_EQ(sjis_to_jis(sjis), code) << std::hex << code;
        } else {
            ASSERT_EQ(sjis, 0) << std::hex << code;
        }
        // The other way round, from every valid Shift_JIS code.
        if (is_sjis_lead(j1) && is_sjis_trail(j2)) {
            const std::uint16_t jis = sjis_to_jis(static_cast<std::uint16_t>(code));
            if (j1 <= 0xEF) {
                ASSERT_EQ(jis_to_sjis(jis), code) << std::hex << code;
            } else {
                // Leads 0xF0 to 0xFC map to rows above 0x7E, which have no way back.
                ++beyond;
                ASSERT_EQ(jis_to_sjis(jis), 0) << std::hex << code;
            }
        }
    }
    // 94 rows of 94 cells.
    EXPECT_EQ(jis_codes, 8836u);
    // 13 lead bytes, 0xF0 to 0xFC, times 188 trail bytes.
    EXPECT_EQ(beyond, 2444u);
}

// glibc's converter as an independent oracle: every Shift_JIS character it
// knows with a lead byte up to 0xEF has the JIS code of its EUC-JP bytes
// less 0x80 each.
TEST(Conversion, AgreesWithEucJpOfAssignedCharacters) {
    std::string sjis;
    for (unsigned code = 0x8100; code < 0xF000; ++code) {
        if (is_sjis_lead(code >> 8) && is_sjis_trail(code & 0xFF)) {
            sjis.push_back(static_cast<char>(code >> 8));
            sjis.push_back(static_cast<char>(code & 0xFF));
            // The line end keeps codes and results paired even when the converter drops a
            // character. No trail byte is below 0x40, so LF cannot be part of a code.
            sjis.push_back('\n');
        }
    }
    // -c drops what the converter has no character for; such a line is empty.
    const std::string euc = shell_filter("iconv -c -f SHIFT_JIS -t EUC-JP", sjis);
    std::size_t pos = 0, checked = 0;
    for (unsigned code = 0x8100; code < 0xF000; ++code) {
        // Must select the same codes in the same order as the loop that built the input, or each
        // line would be held against the wrong code.
        if (!(is_sjis_lead(code >> 8) && is_sjis_trail(code & 0xFF))) continue;
        const std::size_t lf = euc.find('\n', pos);
        ASSERT_NE(lf, std::string::npos);
        const std::string line = euc.substr(pos, lf - pos);
        // Advanced before the line is judged, so a skipped code still uses up its line.
        pos = lf + 1;
        if (line.size() != 2) continue; // unassigned, or a character outside JIS X 0208
        // Through unsigned char, because a plain char may be signed and would turn 0xA4 into a
        // negative number.
        const unsigned e1 = static_cast<unsigned char>(line[0]);
        const unsigned e2 = static_cast<unsigned char>(line[1]);
        if (e1 < 0xA1 || e1 > 0xFE || e2 < 0xA1 || e2 > 0xFE) continue;
        // For 0x82A0 the EUC-JP bytes are A4 A2, which less 0x80 each give 0x2422.
        EXPECT_EQ(sjis_to_jis(static_cast<std::uint16_t>(code)), (e1 - 0x80) << 8 | (e2 - 0x80))
            << std::hex << code;
        ++checked;
    }
    // Keeps the test from passing with nearly every line skipped.
    EXPECT_GT(checked, 6000u); // JIS X 0208 has 6879 characters
}

} // namespace
