#include "quendal.h"
#include "sjis_code.h"

#include "banners.h"
#include "run_program.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// Input as the program receives it, output as it hands it over; the files
// on disk hold LF-only input and CR LF output.
TEST(Quendal, EdgeCases) {
    struct {
        const char* name;
        const char* in;
        const char* out;
    } const table[] = {
        {"two kanji between letters", "41 0E 34 41 3B 7A 0F 42 0A", "41 8A BF 8E 9A 42 0A"},
        {"doubled shift codes act as one", "0E 0E 34 41 0F 0F 41", "8A BF 41"},
        {"KANJI_OUT with no run open", "41 0F 42", "41 42"},
        {"run open at end of input", "0E 24 22 24 24", "82 A0 82 A2"},
        {"odd run, held byte pairs in the next run", "0E 34 41 3B 0F 42 0E 21 21 0F",
         "8A BF 42 8E 40"},
        {"line end inside a run", "0E 34 41 0A 0F 41 0E 21 21 0F", "8A BF 41 00 00"},
        {"out-of-range byte", "0E 34 7F 0F", "00 00"},
        {"shift code inside a pair", "0E 34 0E 41 0F", "8A BF"},
        {"half-width katakana outside a run", "B1 DE 0A", "B1 DE 0A"},
        {"invalid pair written as 00 00", "0E 00 00 0F", "00 00"},
        {"row of lead byte F0", "0E 7F 21", "00 00"},
        {"empty", "", ""},
        // A held byte survives KANJI_OUT, copied bytes and the next KANJI_IN.
        {"held across copied bytes", "0E 34 0F 41 42 0A 0E 41 0F", "41 42 0A 8A BF"},
        {"held across empty runs", "0E 34 0F 0E 0F 0F 0E 0E 41", "8A BF"},
        {"held byte dropped at end", "0E 34", ""},
        {"held byte dropped after copied bytes", "0E 34 0F 41 42", "41 42"},
        {"shift codes only", "0E 0F 0E 0F 0F 0E", ""},
        // Every byte inside a run is data.
        {"space and controls inside a run", "0E 20 21 00 7E 1B 24 0F", "00 00 00 00 00 00"},
        {"bytes 80..FF inside a run", "0E 80 FF A1 A1 B4 C1 0F", "00 00 00 00 00 00"},
        {"line ends inside a run", "0E 0A 0A 0F 0A", "00 00 0A"},
        {"lead bytes outside a run are copied", "81 40 E0 FF 1B 24 42", "81 40 E0 FF 1B 24 42"},
        {"edges of the JIS range", "0E 21 21 21 7E 7E 21 7E 7E 5E 7E 5F 21",
         "81 40 81 9E EF 9F EF FC 9F FC E0 40"},
        {"one byte off the edges", "0E 20 21 21 20 7F 21 21 7F", "00 00 00 00 00 00 00 00"},
    };
    std::vector<program_case> cases;
    for (const auto& t : table)
        cases.push_back({t.name, from_hex(t.in), crlf(from_hex(t.out))});
    check_program_cases(QUENDAL_EXE, cases, crlf(banner_sjis(QUENDAL_BANNER)));
}

// Files as they stand on disk, line ends and Ctrl-Z translated.
TEST(Quendal, DiskLevelCases) {
    const program_case cases[] = {
        {"CR LF line end", from_hex("41 0E 34 41 3B 7A 0F 42 0D 0A"),
         from_hex("41 8A BF 8E 9A 42 0D 0A")},
        {"LF-only line end becomes CR LF", from_hex("0E 34 41 0F 0A"), from_hex("8A BF 0D 0A")},
        {"CR LF inside a run is one data byte", from_hex("0E 34 0D 0A 0F 41"),
         from_hex("00 00 41")},
        {"lone CR inside a run", from_hex("0E 34 0D 0F 41"), from_hex("00 00 41")},
        {"lone CR outside a run", from_hex("41 0D 42 0D"), from_hex("41 0D 42 0D")},
        {"CR CR LF", from_hex("41 0D 0D 0A"), from_hex("41 0D 0D 0A")},
        // The CR is not before an LF in the file, so it stays; the shift
        // code between them is dropped, and the LF gets a CR of its own.
        {"shift code between CR and LF", from_hex("41 0D 0F 0A"), from_hex("41 0D 0D 0A")},
        {"Ctrl-Z after a first byte", from_hex("0E 34 1A 41 0D 0A"), from_hex("")},
        {"Ctrl-Z ends the input", from_hex("41 1A 0E 34 41 0D 0A"), from_hex("41")},
        {"Ctrl-Z at end of file", from_hex("0E 34 41 0F 0D 0A 1A"), from_hex("8A BF 0D 0A")},
    };
    check_program_cases(QUENDAL_EXE, cases, crlf(banner_sjis(QUENDAL_BANNER)));
}

TEST(Quendal, EveryDataByteOutsideARunIsCopied) {
    // Ascending order puts no CR before an LF; Ctrl-Z would end the input.
    std::string in;
    for (unsigned b = 0; b < 256; ++b)
        if (b != KANJI_IN && b != KANJI_OUT && b != CTRL_Z) in.push_back(static_cast<char>(b));
    run_result r = run_program(QUENDAL_EXE, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex_bytes{r.out}, hex_bytes{crlf(in)});
}

// Every pair of data bytes inside a run: a JIS code gives a Shift_JIS pair
// that converts back to it, distinct for distinct codes, and any other pair
// gives 00 00.
TEST(Quendal, EveryPairOfDataBytesInsideARun) {
    std::vector<unsigned> codes;
    std::string in;
    for (unsigned j1 = 0; j1 < 256; ++j1) {
        for (unsigned j2 = 0; j2 < 256; ++j2) {
            if (j1 == KANJI_IN || j1 == KANJI_OUT || j2 == KANJI_IN || j2 == KANJI_OUT) continue;
            // Ctrl-Z would end the input and a CR before an LF would be
            // dropped; a KANJI_IN before each pair keeps pairs apart.
            if (j1 == CTRL_Z || j2 == CTRL_Z || (j1 == '\r' && j2 == '\n')) continue;
            codes.push_back(j1 << 8 | j2);
            in.push_back(static_cast<char>(KANJI_IN));
            in.push_back(static_cast<char>(j1));
            in.push_back(static_cast<char>(j2));
        }
    }
    run_result r = run_program(QUENDAL_EXE, in);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 2 * codes.size());
    std::set<unsigned> seen;
    unsigned jis_codes = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const unsigned code = codes[i], j1 = code >> 8, j2 = code & 0xFF;
        const unsigned s1 = static_cast<unsigned char>(r.out[2 * i]);
        const unsigned s2 = static_cast<unsigned char>(r.out[2 * i + 1]);
        SCOPED_TRACE(to_hex(r.out.substr(2 * i, 2)));
        if (j1 >= 0x21 && j1 <= 0x7E && j2 >= 0x21 && j2 <= 0x7E) {
            ++jis_codes;
            ASSERT_TRUE((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF))
                << std::hex << code;
            ASSERT_TRUE(is_sjis_trail(s2)) << std::hex << code;
            ASSERT_EQ(sjis_to_jis(static_cast<std::uint16_t>(s1 << 8 | s2)), code);
            ASSERT_TRUE(seen.insert(s1 << 8 | s2).second) << std::hex << code;
        } else {
            ASSERT_EQ(s1 << 8 | s2, 0u) << std::hex << code;
        }
    }
    EXPECT_EQ(jis_codes, 8836u);
}

// Every JIS X 0208 character that the system converter knows, one per line,
// against the converter's Shift_JIS for its EUC-JP form (the JIS code plus
// 0x80 in each byte).
TEST(Quendal, AgreesWithEucJpOracle) {
    std::string in, euc;
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const char jis[] = {static_cast<char>(KANJI_IN), static_cast<char>(j1),
                                static_cast<char>(j2), static_cast<char>(KANJI_OUT), '\n'};
            in.append(jis, sizeof jis);
            euc.push_back(static_cast<char>(j1 | 0x80));
            euc.push_back(static_cast<char>(j2 | 0x80));
            euc.push_back('\n');
        }
    }
    // -c leaves the line of a code point that JIS X 0208 does not assign
    // empty, and makes iconv's status 1.
    const std::string sjis =
        shell_filter("{ iconv -c -f EUC-JP -t SHIFT_JIS || test $? -eq 1; }", euc);
    run_result r = run_program(QUENDAL_EXE, in);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 8836u * 4);
    std::size_t pos = 0, assigned = 0;
    for (std::size_t line = 0; line < 8836; ++line) {
        const std::size_t lf = sjis.find('\n', pos);
        ASSERT_NE(lf, std::string::npos);
        const std::string want = sjis.substr(pos, lf - pos);
        pos = lf + 1;
        const std::string got = r.out.substr(4 * line, 4);
        EXPECT_EQ(got.substr(2), "\r\n");
        if (!want.empty()) {
            ++assigned;
            EXPECT_EQ(hex_bytes{got.substr(0, 2)}, hex_bytes{want}) << "line " << line;
        }
    }
    EXPECT_EQ(assigned, 6879u) << "the characters of JIS X 0208";
}

// The single-byte characters that survive the way there and back: every
// byte that is not a lead byte, less the shift codes and Ctrl-Z (which ends
// the input on disk).
std::vector<unsigned char> single_bytes() {
    std::vector<unsigned char> v;
    for (unsigned b = 0; b < 256; ++b)
        if (!is_sjis_lead(b) && b != KANJI_IN && b != KANJI_OUT && b != CTRL_Z)
            v.push_back(static_cast<unsigned char>(b));
    return v;
}

// All 8836 pairs with lead bytes 0x81..0x9F and 0xE0..0xEF, shuffled, in
// runs of random length between random single-byte characters, every
// single-byte character at least once, and no CR before an LF (so the text
// reads the same from a file with LF-only line ends).
std::string round_trip_text(unsigned seed) {
    std::vector<std::uint16_t> pairs;
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
            if (is_sjis_lead(lead) && is_sjis_trail(trail))
                pairs.push_back(static_cast<std::uint16_t>(lead << 8 | trail));
    EXPECT_EQ(pairs.size(), 8836u);
    const std::vector<unsigned char> singles = single_bytes();
    std::mt19937 rng(seed);
    std::shuffle(pairs.begin(), pairs.end(), rng);
    std::string s(singles.begin(), singles.end());
    s.push_back('\n');
    for (std::uint16_t p : pairs) {
        s.push_back(static_cast<char>(p >> 8));
        s.push_back(static_cast<char>(p & 0xFF));
        if (rng() % 3 != 0) continue;
        for (unsigned n = 1 + rng() % 3; n > 0; --n) {
            unsigned char c = rng() % 4 == 0 ? '\n' : singles[rng() % singles.size()];
            if (c == '\n' && s.back() == '\r') c = ' ';
            s.push_back(static_cast<char>(c));
        }
    }
    return s;
}

// brisel, then quendal on its output, each a whole process on real files.
// Returns quendal's output; the shift-coded text goes to *middle.
std::string there_and_back(const std::string& file, std::string* middle = nullptr) {
    run_result there = run_program(BRISEL_EXE, file);
    EXPECT_EQ(there.status, 0);
    run_result back = run_program(QUENDAL_EXE, there.out);
    EXPECT_EQ(back.status, 0);
    if (middle != nullptr) *middle = there.out;
    return back.out;
}

TEST(QuendalRoundTrip, AllPairsWithCrLfLineEnds) {
    const std::string file = crlf(round_trip_text(1));
    std::string middle;
    const std::string back = there_and_back(file, &middle);
    EXPECT_NE(middle.find(static_cast<char>(KANJI_IN)), std::string::npos);
    EXPECT_TRUE(back == file) << "quendal did not give back what brisel read";
}

TEST(QuendalRoundTrip, AllPairsWithLfOnlyLineEnds) {
    // The way there and back gives the same text; on disk every line end
    // comes back as CR LF, as from any byte filter.
    const std::string text = round_trip_text(2);
    EXPECT_TRUE(there_and_back(text) == crlf(text));
}

TEST(QuendalRoundTrip, ThroughAPipe) {
    // A pipe hands over the bytes in pieces of its own size.
    const std::string file = crlf(round_trip_text(3));
    const std::string cmd =
        std::string(BRISEL_EXE) + " 2>/dev/null | " + QUENDAL_EXE + " 2>/dev/null";
    EXPECT_TRUE(shell_filter(cmd, file) == file);
}

TEST(QuendalRoundTrip, LinesLongerThanAStreamBlock) {
    std::mt19937 rng(4);
    const std::vector<unsigned char> singles = single_bytes();
    std::string text;
    // Five lines of 150000 bytes or more, kanji runs of every length.
    for (int line = 0; line < 5; ++line) {
        const std::size_t end = text.size() + 150000;
        while (text.size() < end) {
            for (unsigned n = rng() % 40; n > 0; --n) {
                const unsigned lead = rng() % 2 ? 0x81 + rng() % 0x1F : 0xE0 + rng() % 0x10;
                unsigned trail = 0x40 + rng() % 0xBC;
                if (trail >= 0x7F) ++trail;
                text.push_back(static_cast<char>(lead));
                text.push_back(static_cast<char>(trail));
            }
            unsigned char c = singles[rng() % singles.size()];
            text.push_back(static_cast<char>(c == '\n' ? '\r' : c));
        }
        text.push_back('\n');
    }
    text += from_hex("41 0D 0D 0A 82 A0 0D 0A");
    const std::string file = crlf(text);
    EXPECT_TRUE(there_and_back(file) == file);
}

TEST(QuendalRoundTrip, LineEndAcrossABlockEdge) {
    {
        SCOPED_TRACE("CR ends brisel's first block, LF starts its second");
        const std::string file = crlf(repeat("A", STREAM_BLOCK - 1) + "\n" + from_hex("8A BF 0A"));
        ASSERT_EQ(file.substr(STREAM_BLOCK - 1, 2), "\r\n");
        EXPECT_TRUE(there_and_back(file) == file);
    }
    {
        SCOPED_TRACE("CR ends quendal's first block, LF starts its second");
        // brisel writes 41 0E, the JIS codes, 0F, then the CR LF.
        const std::size_t pairs = (STREAM_BLOCK - 4) / 2;
        std::string text = "A";
        text += repeat(from_hex("8A BF"), pairs);
        text += from_hex("0A 82 A0 0A");
        const std::string file = crlf(text);
        std::string middle;
        const std::string back = there_and_back(file, &middle);
        ASSERT_EQ(middle.substr(STREAM_BLOCK - 2, 3), from_hex("0F 0D 0A"));
        EXPECT_TRUE(back == file);
    }
}

// Random bytes drawn mostly from the bytes that matter to the conversion:
// shift codes, line ends and CRs, JIS codes in runs of even and odd length,
// bytes outside 0x21..0x7E, and letters between the runs.
std::string random_shift_coded(std::size_t size, unsigned seed) {
    static const unsigned char pool[] = {0x0E, 0x0F, 0x0A, 0x0D, 0x21, 0x7E, 0x20,
                                         0x7F, 0x00, 0x80, 0xA1, 0xFF, 0x1B, 0x41};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        const unsigned k = rng() % 8;
        if (k == 0) {
            s.push_back(static_cast<char>(rng() % 256));
        } else if (k < 3) {
            s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        } else if (k < 6) {
            // a run as brisel writes it, now and then with an odd byte
            s.push_back(static_cast<char>(KANJI_IN));
            const unsigned n = 2 * (rng() % 20) + (rng() % 8 == 0);
            for (unsigned i = 0; i < n; ++i)
                s.push_back(static_cast<char>(0x21 + rng() % 0x5E));
            s.push_back(static_cast<char>(KANJI_OUT));
        } else {
            for (unsigned n = rng() % 24; n > 0; --n)
                s.push_back(static_cast<char>(rng() % 16 == 0 ? '\n' : 'a' + rng() % 26));
        }
    }
    // Ctrl-Z would end the input.
    std::replace(s.begin(), s.end(), static_cast<char>(CTRL_Z), 'z');
    return s;
}

TEST(Quendal, BulkLoopMatchesPlainLoop) {
    for_each_vector_level([&] {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const filter_result want = expect_bulk_as_plain(
                quendal_filter, quendal_filter_bulk, random_shift_coded(3000 + seed * 500, seed),
                cr_rule::before_lf, "seed " + std::to_string(seed));
            EXPECT_EQ(want.status, 0);
        }
        // Output longer than the output buffer, with runs across every boundary.
        const std::string big = random_shift_coded(400000, 99);
        const std::string want = run_filter(quendal_filter, big, cr_rule::before_lf).out;
        ASSERT_GT(want.size(), 2 * STREAM_BLOCK);
        EXPECT_TRUE(run_filter(quendal_filter_bulk, big, cr_rule::before_lf).out == want);
        EXPECT_TRUE(run_filter(quendal_filter_bulk, big, cr_rule::before_lf, 4097).out == want);
    });
}

// Every pair of data bytes in one long run, so that each goes through the
// block conversion, at every lane of a block.
TEST(Quendal, BulkLoopConvertsEveryPair) {
    for_each_vector_level([&] {
        std::string run(1, static_cast<char>(KANJI_IN));
        for (unsigned j1 = 0; j1 < 256; ++j1)
            for (unsigned j2 = 0; j2 < 256; ++j2)
                if (j1 != KANJI_IN && j1 != KANJI_OUT && j2 != KANJI_IN && j2 != KANJI_OUT &&
                    j1 != CTRL_Z && j2 != CTRL_Z)
                    run += {static_cast<char>(j1), static_cast<char>(j2)};
        for (const std::string& input : {run, "a" + run}) {
            const std::string want = run_filter(quendal_filter, input, cr_rule::before_lf).out;
            EXPECT_TRUE(run_filter(quendal_filter_bulk, input, cr_rule::before_lf).out == want);
        }
    });
}

// Every state met by every stopping byte at every offset of a block: a run
// and a held byte in all four combinations, before a shift code or an LF.
TEST(Quendal, BulkLoopAtEveryOffset) {
    for_each_vector_level([&] {
        const char* const middles[] = {"0F",
                                       "0E",
                                       "0A",
                                       "0E 34 0F",
                                       "0E 34 0E",
                                       "0E 34 0A 0F",
                                       "0E 34 41 0F 0A",
                                       "0F 0A 0E 0F 0A",
                                       "0E 0E 0F 0F"};
        for (const char* middle : middles) {
            for (std::size_t k = 0; k < 40; ++k) {
                std::string input(1, static_cast<char>(KANJI_IN));
                input += repeat("\x34\x41", k / 2);
                if (k % 2 != 0) input += '\x34';
                input += from_hex(middle);
                input += repeat("ab\x0E\x3B\x7A\x0F", 8);
                const std::string want = run_filter(quendal_filter, input, cr_rule::before_lf).out;
                for (std::size_t block : {1, 16, 17, 65536})
                    ASSERT_EQ(
                        hex_bytes{
                            run_filter(quendal_filter_bulk, input, cr_rule::before_lf, block).out},
                        hex_bytes{want})
                        << middle << ", " << k << " bytes, block " << block;
            }
        }
    });
}

} // namespace
