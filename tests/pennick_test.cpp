#include "pennick.h"

#include "run_program.h"
#include "sample_text.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// The kana escape of a byte, spelled with the C library's own formatting.
std::string escape_of(unsigned b) {
    char s[8];
    std::snprintf(s, sizeof s, "\\x%02X", b);
    return s;
}

bool lead_byte(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool kana_byte(unsigned b) {
    return b >= 0xA1 && b <= 0xDF;
}

// Input as the program receives it, output as it hands it over; the files
// on disk hold LF-only input and CR LF output.
TEST(Pennick, EdgeCases) {
    struct {
        const char* name;
        const char* in;
        const char* out;
    } const table[] = {
        {"kana between letters", "41 B1 42 0A", "41 5C 78 42 31 42 0A"},
        {"three kana", "B1 B2 B3", "5C 78 42 31 5C 78 42 32 5C 78 42 33"},
        {"voiced mark escaped on its own", "B6 DE", "5C 78 42 36 5C 78 44 45"},
        {"edges of the range", "A0 A1 DF E0 40", "A0 5C 78 41 31 5C 78 44 46 E0 40"},
        {"kana punctuation", "A1 A5 A6", "5C 78 41 31 5C 78 41 35 5C 78 41 36"},
        {"hiragana with a trail byte in the kana range", "82 A2", "82 A2"},
        {"hiragana then kana", "82 A0 B1", "82 A0 5C 78 42 31"},
        {"lead byte before line end", "8A 0A B1", "8A 0A 5C 78 42 31"},
        {"two lead bytes pair", "88 88 B1", "88 88 5C 78 42 31"},
        {"three lead bytes: kana is a trail byte", "88 88 88 B1", "88 88 88 B1"},
        {"lead byte FC before kana", "FC B1 B1", "FC B1 5C 78 42 31"},
        {"lead byte as trail byte of 0xE0", "E0 E0 B1", "E0 E0 5C 78 42 31"},
        {"trail byte outside the trail range", "81 7F B1", "81 7F 5C 78 42 31"},
        {"trail byte 0x5C copied", "95 5C B1", "95 5C 5C 78 42 31"},
        {"lone lead byte at end", "41 8A", "41 8A"},
        {"bytes neither lead nor kana", "80 FD FE FF 00 7F", "80 FD FE FF 00 7F"},
        {"backslash before kana", "5C B1", "5C 5C 78 42 31"},
        {"text that looks like an escape", "5C 78 42 31", "5C 78 42 31"},
        {"empty", "", ""},
    };
    std::vector<program_case> cases;
    for (const auto& t : table)
        cases.push_back({t.name, from_hex(t.in), crlf(from_hex(t.out))});
    check_program_cases(PENNICK_EXE, cases, "");
}

TEST(Pennick, DiskLevelCases) {
    const program_case cases[] = {
        {"CR LF line ends", from_hex("B1 0D 0A 41 0D 0A"), from_hex("5C 78 42 31 0D 0A 41 0D 0A")},
        {"LF becomes CR LF", from_hex("B1 0A"), from_hex("5C 78 42 31 0D 0A")},
        {"lead byte before CR LF", from_hex("8A 0D 0A B1 0D 0A"),
         from_hex("8A 0D 0A 5C 78 42 31 0D 0A")},
        {"lone CR as trail byte", from_hex("8A 0D B1"), from_hex("8A 0D 5C 78 42 31")},
        {"CR CR LF", from_hex("B1 0D 0D 0A"), from_hex("5C 78 42 31 0D 0D 0A")},
        {"CR at end", from_hex("B1 0D"), from_hex("5C 78 42 31 0D")},
        {"Ctrl-Z at end", from_hex("B1 0D 0A 1A"), from_hex("5C 78 42 31 0D 0A")},
        {"Ctrl-Z ends the input", from_hex("41 1A B1 0D 0A"), from_hex("41")},
        {"Ctrl-Z where a trail byte is due", from_hex("8A 1A B1"), from_hex("8A")},
        {"CR before Ctrl-Z", from_hex("B1 0D 1A 0A"), from_hex("5C 78 42 31 0D")},
    };
    check_program_cases(PENNICK_EXE, cases, "");
}

// Every byte value, once standing as a character of its own and once as the
// trail byte of 0x81, each followed by a kana byte that shows whether the
// byte was taken as a lead byte.
TEST(Pennick, EveryByteValue) {
    const std::string kana = escape_of(0xB1);
    std::vector<program_case> cases;
    for (unsigned b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // What a copied byte looks like on disk, and whether the input ends there.
        const std::string copied = b == 0x0A ? "\r\n" : byte;
        const bool ends = b == 0x1A;

        std::string out;
        if (ends)
            out = "";
        else if (lead_byte(b))
            out = byte + "\xB1";
        else if (kana_byte(b))
            out = escape_of(b) + kana;
        else
            out = copied + kana;
        cases.push_back({"standing alone: " + to_hex(byte), byte + "\xB1", out});
        cases.push_back({"as a trail byte: " + to_hex(byte), "\x81" + byte + "\xB1",
                         ends ? std::string("\x81") : "\x81" + copied + kana});
    }
    check_program_cases(PENNICK_EXE, cases, "");
}

// The converter decodes the text into code points; each half-width
// katakana (U+FF61..U+FF9F, the bytes 0xA1..0xDF) becomes its escape, and
// the result is encoded again.
std::string oracle(const std::string& sjis) {
    const std::string utf32 = shell_filter("iconv -f CP932 -t UTF-32BE", sjis);
    std::string escaped;
    for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
        unsigned cp = 0;
        for (std::size_t k = 0; k < 4; ++k)
            cp = cp << 8 | static_cast<unsigned char>(utf32[i + k]);
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            for (char c : escape_of(cp - 0xFF61 + 0xA1))
                escaped.append({'\0', '\0', '\0', c});
        } else {
            escaped.append(utf32, i, 4);
        }
    }
    return shell_filter("iconv -f UTF-32BE -t CP932", escaped);
}

TEST(Pennick, AgreesWithConverterOnLargeText) {
    const std::string text = random_sjis_text(300000, 5);
    const std::string want = oracle(text);
    ASSERT_GT(want.size(), text.size());
    run_result r = run_program(PENNICK_EXE, crlf(text));
    EXPECT_EQ(r.status, 0);
    // The text has backslashes before kana, which are reported.
    EXPECT_EQ(without_input_reports(r.err, "pennick"), "");
    EXPECT_TRUE(r.out == crlf(want)) << "output differs from the oracle";
}

// Random bytes drawn mostly from those that matter to the conversion (lead
// bytes, the edges of the kana range, line ends), with runs of pairs, of
// kana and of letters long enough for the bulk copies.
std::string random_bytes(std::size_t size, unsigned seed) {
    static const unsigned char pool[] = {0x81, 0x88, 0x9F, 0xE0, 0xEF, 0xFC, 0xA0, 0xA1,
                                         0xB1, 0xDE, 0xDF, 0x0A, 0x0D, 0x5C, 0x78, 0x41,
                                         0x80, 0xFD, 0xFF, 0x00, 0x40, 0x7F, 0x20, 0x42};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        const unsigned k = rng() % 5;
        if (k == 0) {
            s.push_back(static_cast<char>(rng() % 256));
        } else if (k == 1) {
            s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        } else {
            const unsigned n = rng() % 70;
            for (unsigned i = 0; i < n; ++i) {
                unsigned b;
                if (k == 2) // pairs, some of them with kana or lead bytes as trail bytes
                    b = i % 2 ? 0x9F + rng() % 0x5E : 0x81 + rng() % 0x1F;
                else if (k == 3) // kana, now and then a line end
                    b = rng() % 8 ? 0xA1 + rng() % 0x3F : 0x0A;
                else
                    b = 'a' + rng() % 26;
                s.push_back(static_cast<char>(b));
            }
        }
        if (s.back() == CTRL_Z) s.back() = 'z';
    }
    return s;
}

TEST(Pennick, BulkLoopMatchesPlainLoop) {
    for_each_vector_level([&] {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            expect_bulk_as_plain(pennick_filter, pennick_filter_bulk,
                                 random_bytes(3000 + seed * 500, seed), cr_rule::before_lf,
                                 "seed " + std::to_string(seed));
        }
        // Output longer than the output buffer, with pairs across every boundary.
        const std::string big = random_bytes(400000, 99);
        EXPECT_TRUE(run_filter(pennick_filter_bulk, big, cr_rule::before_lf).out ==
                    run_filter(pennick_filter, big, cr_rule::before_lf).out);
        // Every byte half-width katakana: the most output a block of input gives.
        const std::string kana = repeat("\xB1", 200000);
        EXPECT_TRUE(run_filter(pennick_filter_bulk, kana, cr_rule::before_lf).out ==
                    run_filter(pennick_filter, kana, cr_rule::before_lf).out);
    });
}

// Each byte value standing alone and as a trail byte, at every place of a
// block of 64, in text long enough to go through the bulk path.
TEST(Pennick, BulkLoopOnEveryByteValue) {
    for_each_vector_level([&] {
        const std::string filler = repeat("ab\x82\xA0\n", 40);
        for (unsigned b = 0; b < 256; ++b) {
            if (b == CTRL_Z) continue;
            const std::string byte(1, static_cast<char>(b));
            // For odd values a lead byte makes the 0x81 its trail byte.
            const std::string lead = b % 2 ? "\x88" : "";
            const std::string input = filler.substr(0, 64 + b % 64) + byte + "\xB1" + lead +
                                      "\x81" + byte + "\xB1" + filler;
            EXPECT_TRUE(run_filter(pennick_filter_bulk, input, cr_rule::before_lf).out ==
                        run_filter(pennick_filter, input, cr_rule::before_lf).out)
                << "byte " << to_hex(byte);
        }
    });
}

// The pairing masks of the bulk loop against pairing byte after byte.
// A run of one to four backslashes ending at every place of a window of 64,
// a trail byte 0x5C among them or not, before each byte whose reading a
// backslash changes and before some that it does not: the windows give the
// output and the report (count and first place) that the step gives.
TEST(Pennick, BackslashRunsAtEveryPlaceOfAWindow) {
    const std::string afters[] = {"x41",  "X", "\\",   "\xB1", "xG", "\xA1",
                                  "\xDF", "a", "\x95", "\r\n", "\n", "\x82\xA0"};
    for_each_vector_level([&] {
        const std::string filler = repeat("ab\x82\xA0\r\n", 30);
        for (unsigned place = 0; place < 64; ++place)
            for (unsigned run = 1; run <= 4; ++run)
                for (const char* lead : {"", "\x95"})
                    for (const std::string& after : afters) {
                        std::string input = filler.substr(0, 70 + place) + lead;
                        input.resize(input.size() + run - (*lead != 0 ? 1 : 0), '\\');
                        input += after + filler;
                        const filter_result bytes =
                            run_filter(pennick_filter_bulk, input, cr_rule::before_lf, 1);
                        const filter_result windows =
                            run_filter(pennick_filter_bulk, input, cr_rule::before_lf);
                        ASSERT_TRUE(windows.out == bytes.out) << to_hex(input);
                        for (unsigned k = 0; k < PENNICK_REPORT_KINDS; ++k) {
                            const code_count& w = windows.report.kinds[k];
                            const code_count& b = bytes.report.kinds[k];
                            ASSERT_EQ(w.count, b.count) << k << " " << to_hex(input);
                            ASSERT_EQ(w.first_offset, b.first_offset) << k << " " << to_hex(input);
                        }
                    }
    });
}

} // namespace
