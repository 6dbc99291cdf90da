#include "brisel.h"
#include "sjis_code.h"

#include "banners.h"
#include "run_program.h"
#include "sample_text.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Input as the program receives it, output as it hands it over; the files
// on disk hold LF-only input and CR LF output.
TEST(Brisel, EdgeCases) {
    struct {
        const char* name;
        const char* in;
        const char* out;
    } const table[] = {
        {"two kanji between letters", "41 8A BF 8E 9A 42 0A", "41 0E 34 41 3B 7A 0F 42 0A"},
        {"run closes before line end", "82 A0 0A 82 A2 0A", "0E 24 22 0F 0A 0E 24 24 0F 0A"},
        {"ends inside a run", "8A BF", "0E 34 41"},
        {"lone lead byte at end", "41 8A", "41"},
        {"lead byte before line end", "8A 0A 41", "0E 00 00 0F 41"},
        {"lead byte before 7F", "88 7F", "0E 00 00"},
        {"lead byte before lead byte", "88 88", "0E 2F 68"},
        {"half-width katakana closes run", "8A BF B1", "0E 34 41 0F B1"},
        {"ideographic space", "81 40", "0E 21 21"},
        {"lead byte F0", "F0 40", "0E 7F 21"},
        {"shift code copied", "0E 41", "0E 41"},
        {"empty", "", ""},
        {"lone lead byte alone", "8A", ""},
        {"FC FC", "FC FC 41", "0E 98 7E 0F 41"},
        {"single bytes that are not lead bytes", "80 A0 FD FE FF 7F 00", "80 A0 FD FE FF 7F 00"},
    };
    std::vector<program_case> cases;
    for (const auto& t : table)
        cases.push_back({t.name, from_hex(t.in), crlf(from_hex(t.out))});
    check_program_cases(BRISEL_EXE, cases, crlf(banner_sjis(BRISEL_BANNER)));
}

TEST(Brisel, DiskLevelCases) {
    const program_case cases[] = {
        {"CR LF line end", from_hex("41 8A BF 8E 9A 42 0D 0A"),
         from_hex("41 0E 34 41 3B 7A 0F 42 0D 0A")},
        {"lead byte before CR LF", from_hex("8A 0D 0A 41 0D 0A"), from_hex("0E 00 00 0F 41 0D 0A")},
        {"Ctrl-Z end", from_hex("8A BF 1A"), from_hex("0E 34 41")},
        {"Ctrl-Z ends the input", from_hex("41 1A 8A BF 0D 0A"), from_hex("41")},
        {"lone CR passes", from_hex("41 0D 42"), from_hex("41 0D 42")},
        {"CR CR LF", from_hex("41 0D 0D 0A"), from_hex("41 0D 0D 0A")},
        {"CR as trail byte", from_hex("8A 0D 41"), from_hex("0E 00 00 0F 41")},
    };
    check_program_cases(BRISEL_EXE, cases, crlf(banner_sjis(BRISEL_BANNER)));
}

// The converter's EUC-JP bytes wrapped in shift codes, less 0x80 each, are
// what the filter must write for ASCII and JIS X 0208 text.
std::string oracle(const std::string& sjis) {
    const std::string euc = shell_filter("iconv -f SHIFT_JIS -t EUC-JP", sjis);
    std::string out;
    bool run = false;
    for (unsigned char c : euc) {
        if (c >= 0xA1) {
            if (!run) out.push_back(KANJI_IN);
            run = true;
            out.push_back(static_cast<char>(c - 0x80));
        } else {
            if (run) out.push_back(KANJI_OUT);
            run = false;
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

TEST(Brisel, AgreesWithEucJpOracleOnLargeText) {
    const std::string text = random_kanji_text(300000, 7, false);
    run_result r = run_program(BRISEL_EXE, crlf(text));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == crlf(oracle(text))) << "output differs from the oracle";
}

// The rows reported as empty are those in which the converter knows no
// character of JIS X 0208; brisel and varnhold report every code of them,
// and none of a character.
TEST(Brisel, EmptyRowsAreThoseWithoutCharacters) {
    std::set<unsigned> rows_with_characters;
    std::string characters;
    for (const assigned_char& c : assigned_chars()) {
        rows_with_characters.insert(c.e1 - 0x80u);
        characters += {static_cast<char>(c.s1), static_cast<char>(c.s2)};
    }
    std::string empty;
    std::size_t empty_codes = 0;
    for (unsigned row = 0x21; row <= 0x7E; ++row) {
        EXPECT_EQ(is_empty_jis_row(row), rows_with_characters.count(row) == 0) << row;
        if (!is_empty_jis_row(row)) continue;
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell, ++empty_codes) {
            const std::uint16_t s = jis_to_sjis(static_cast<std::uint16_t>(row << 8 | cell));
            empty += {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)};
        }
    }
    const std::string report = "characters of rows that JIS X 0208 leaves empty";
    for (const char* exe : {BRISEL_EXE, VARNHOLD_EXE}) {
        SCOPED_TRACE(exe);
        EXPECT_EQ(run_program(exe, characters).err.find(report), std::string::npos);
        const std::string err = run_program(exe, empty).err;
        EXPECT_NE(err.find(report), std::string::npos) << err;
        EXPECT_NE(
            err.find(": " + std::to_string(empty_codes) + " (first on line 1, at byte offset 0)"),
            std::string::npos)
            << err;
    }
}

// Random bytes drawn mostly from the bytes that matter to the conversion,
// so that runs, pairs, line ends and block boundaries meet in every way.
std::string random_bytes(std::size_t size, unsigned seed) {
    static const unsigned char pool[] = {0x41, 0x20, 0x0A, 0x0D, 0x0E, 0x0F, 0x81, 0x82,
                                         0x88, 0x9F, 0xE0, 0xEF, 0xF0, 0xFC, 0x40, 0x7E,
                                         0x7F, 0x80, 0x9E, 0xA0, 0xB1, 0xDF, 0xFD, 0x00};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        const unsigned k = rng() % 4;
        if (k == 0) {
            s.push_back(static_cast<char>(rng() % 256));
        } else if (k == 1) {
            s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        } else {
            // a run of pairs or of letters
            const unsigned n = rng() % 40;
            for (unsigned i = 0; i < n; ++i)
                s.push_back(static_cast<char>(k == 2 ? (i % 2 ? 0x9F + rng() % 0x50 : 0x88)
                                                     : 'a' + rng() % 26));
        }
        if (s.back() == CTRL_Z) s.back() = 'z';
    }
    return s;
}

TEST(Brisel, BulkLoopMatchesPlainLoop) {
    for_each_vector_level([&] {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            expect_bulk_as_plain(brisel_filter, brisel_filter_bulk,
                                 random_bytes(3000 + seed * 500, seed), cr_rule::before_lf,
                                 "seed " + std::to_string(seed));
        }
        // Output longer than the output buffer, with pairs across every boundary.
        const std::string big = random_bytes(400000, 99);
        EXPECT_TRUE(run_filter(brisel_filter_bulk, big, cr_rule::before_lf).out ==
                    run_filter(brisel_filter, big, cr_rule::before_lf).out);
    });
}

// Every lead byte with every byte after it, in one long run and after a
// single byte, so that each pair meets every place in a 64-byte window at
// both alignments.
TEST(Brisel, BulkLoopConvertsEveryPair) {
    for_each_vector_level([&] {
        std::string run;
        for (unsigned s1 = 0; s1 < 256; ++s1)
            for (unsigned s2 = 0; s2 < 256; ++s2)
                if (is_sjis_lead(s1) && s2 != CTRL_Z && s2 != '\r')
                    run += {static_cast<char>(s1), static_cast<char>(s2)};
        for (const std::string& input : {run, "a" + run, "a\n" + run}) {
            const std::string want = run_filter(brisel_filter, input, cr_rule::before_lf).out;
            EXPECT_TRUE(run_filter(brisel_filter_bulk, input, cr_rule::before_lf).out == want);
        }
    });
}

// Each way a run can open, close or be cut, at every offset of a 64-byte
// window: after a run or after single bytes, a pair across the window's
// end, a run that ends at it, a lead byte before an LF, odd runs of lead
// bytes, a line end straight after a pair.
TEST(Brisel, BulkLoopAtEveryOffset) {
    for_each_vector_level([&] {
        const char* const middles[] = {"8A BF 41",    "8A BF 0A",       "8A 0A 41",
                                       "88 88 88 41", "88 88 88 88",    "0A 8A BF 0A 0A",
                                       "8A BF B1 0E", "F0 40 FC FC 7F", "0F 81 40"};
        for (const char* middle : middles) {
            for (const char* before : {"a", "\x8A\xBF"}) {
                for (std::size_t k = 0; k < 140; ++k) {
                    std::string input = repeat(before, k / std::string_view(before).size());
                    if (std::string_view(before).size() == 2 && k % 2 != 0) input += 'b';
                    input += from_hex(middle);
                    input += repeat("ab\x8A\xBF\n\x81\x40\x82", 40);
                    const std::string want =
                        run_filter(brisel_filter, input, cr_rule::before_lf).out;
                    for (std::size_t block : {200, 4097, 65536})
                        ASSERT_EQ(hex_bytes{run_filter(brisel_filter_bulk, input,
                                                       cr_rule::before_lf, block)
                                                .out},
                                  hex_bytes{want})
                            << middle << " after " << k << " bytes, block " << block;
                }
            }
        }
    });
}

} // namespace
