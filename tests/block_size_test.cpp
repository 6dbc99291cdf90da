// Every program's plain loop and bulk loop give the same output and status
// whatever the size of the reads, on long texts made of the bytes that
// matter to each conversion; the whole program gives the same bytes.
#include "brisel.h"
#include "dellmoor.h"
#include "pennick.h"
#include "quendal.h"
#include "varnhold.h"

#include "run_program.h"
#include "sample_text.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The message line of a syntax error, as it stands in the output file.
const std::string SYNTAX_ERROR = "Syntax error detected by \\x??\r\n";

// An input file and what shows that the whole of it was converted: the
// status, the last bytes of the output file, and for a text made mostly of
// characters that each become longer, an output longer than the input.
struct sample {
    std::string text;
    int status;
    std::string out_end;
    bool longer;
};

// Shift_JIS text with half-width katakana, invalid pairs, lone CRs and
// shift codes, CR LF line ends.
std::vector<sample> brisel_samples() {
    std::string text = random_kanji_text(20000, 11, true);
    text += from_hex("8A 0A 88 7F 0D 0E 0F 41 0D 0D 0A 8A");
    return {{crlf(text), 0, from_hex("00 00 00 00 0F 0D 0E 0F 41 0D 0D 0D 0A"), true}};
}

// Shift-coded text of every kind: shift codes anywhere, odd runs, line
// ends and CRs inside and outside runs, bytes outside 0x21..0x7E.
std::vector<sample> quendal_samples() {
    std::mt19937 rng(11);
    const unsigned char alphabet[] = {0x0E, 0x0E, 0x0F, 0x0F, 0x0D, 0x0A, 0x0A, 0x00,
                                      0x20, 0x7F, 0x80, 0xB1, 0xFF, 0x81, 0x1B};
    std::string text;
    while (text.size() < 20000) {
        if (rng() % 3 == 0)
            text.push_back(static_cast<char>(alphabet[rng() % sizeof alphabet]));
        else
            text.push_back(static_cast<char>(0x21 + rng() % 0x5E));
    }
    text += from_hex("0E 34 0D 0D 0A 0F 0D 0E 41 0D");
    return {{text, 0, from_hex("00 00 0D 00 00"), false}};
}

// Characters, double quotes, line ends, 0x00, CRs, lone lead bytes and
// kana, and now and then a quoted line of several chunks.
std::vector<sample> varnhold_samples() {
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < 40000) {
        const unsigned kind = rng() % 16;
        if (kind < 6)
            text += random_char(rng);
        else if (kind < 8)
            text += '"';
        else if (kind == 8)
            text += rng() % 4 == 0 ? "\r\n" : "\n";
        else if (kind == 9)
            text += from_hex(rng() % 2 ? "00" : "0D");
        else if (kind == 10)
            text += static_cast<char>(0x81 + rng() % 0x7F); // lone lead bytes, kana, 0xA0
        else
            text += static_cast<char>('a' + rng() % 26);
        // lines of several chunks
        if (rng() % 8000 == 0) {
            text += '"';
            text += repeat("\x8A\xBF"
                           "b",
                           1200);
            text += '"';
        }
    }
    text += "\"\x8A\xBF\x82";
    return {{text, 0, "0x34,0x41,", true}};
}

// Valid Shift_JIS text, then arbitrary bytes: lone lead bytes, CRs in odd
// places, no Ctrl-Z.
std::vector<sample> pennick_samples() {
    std::mt19937 rng(3);
    std::string text = random_sjis_text(20000, 9);
    for (int i = 0; i < 3000; ++i) {
        const unsigned char c = static_cast<unsigned char>(rng());
        text.push_back(c == 0x1A ? '\r' : static_cast<char>(c));
    }
    text += from_hex("8A 0D 0A B1 0D 0D 0A 8A");
    return {{text, 0, from_hex("8A 0D 0A 5C 78 42 31 0D 0D 0A 8A"), true}};
}

// Escapes of every value and case, stray backslashes and x's, line ends,
// lone CRs and arbitrary bytes; the only non-digit after \x is the last one.
std::vector<sample> dellmoor_samples() {
    std::mt19937 rng(17);
    const char pieces[][8] = {"\\x", "\\X", "\\", "x", "\r", "\n", "\r\n", "\\\\"};
    std::string text;
    while (text.size() < 40000) {
        const unsigned kind = rng() % 6;
        if (kind < 2) {
            char esc[8];
            std::snprintf(esc, sizeof esc, kind == 0 ? "\\x%02X" : "\\X%02x",
                          static_cast<unsigned>(rng() % 256));
            text += esc;
        } else if (kind < 4) {
            text += pieces[rng() % 8];
            if (text.back() == 'x' || text.back() == 'X')
                text += "7f";
            else if (text.back() == '\\')
                text += 'n';
        } else {
            const char c = static_cast<char>(rng());
            text.push_back(c == '\\' || c == 0x1A ? 'q' : c);
        }
    }
    text += "\\xb1\\x\r\n";
    return {{text, DELLMOOR_SYNTAX_ERROR, "\xB1" + SYNTAX_ERROR, false}};
}

struct program_loops {
    const char* name;
    const char* exe;
    filter_fn plain;
    filter_fn bulk;
    cr_rule rule;
    std::vector<sample> inputs;
};

TEST(BlockSize, SameOutputAtEveryBlockSize) {
    const program_loops programs[] = {
        {"brisel", BRISEL_EXE, brisel_filter, brisel_filter_bulk, cr_rule::before_lf,
         brisel_samples()},
        {"quendal", QUENDAL_EXE, quendal_filter, quendal_filter_bulk, cr_rule::before_lf,
         quendal_samples()},
        {"varnhold", VARNHOLD_EXE, varnhold_filter, varnhold_filter_bulk, cr_rule::every,
         varnhold_samples()},
        {"pennick", PENNICK_EXE, pennick_filter, pennick_filter_bulk, cr_rule::before_lf,
         pennick_samples()},
        {"dellmoor", DELLMOOR_EXE, dellmoor_filter, dellmoor_filter_bulk, cr_rule::before_lf,
         dellmoor_samples()},
    };
    for (const program_loops& p : programs) {
        for (const sample& s : p.inputs) {
            SCOPED_TRACE(p.name);
            const filter_result want = run_filter(p.plain, s.text, p.rule);
            EXPECT_EQ(want.status, s.status);
            if (s.longer) {
                EXPECT_GT(want.out.size(), s.text.size());
            }
            ASSERT_GE(want.out.size(), s.out_end.size());
            EXPECT_TRUE(want.out.ends_with(s.out_end))
                << "ends with " << to_hex(want.out.substr(want.out.size() - s.out_end.size()));
            for (std::size_t block : {1, 2, 3, 17, 511, 512, 1022, 1023, 1024, 1025, 4096}) {
                const filter_result got = run_filter(p.plain, s.text, p.rule, block);
                EXPECT_EQ(got.status, s.status) << "block " << block;
                EXPECT_TRUE(got.out == want.out) << "plain loop, block " << block;
            }
            for_each_vector_level([&] {
                for (std::size_t block : {1, 2, 3, 17, 511, 512, 1022, 1023, 1024, 1025, 4096}) {
                    const filter_result got = run_filter(p.bulk, s.text, p.rule, block);
                    EXPECT_EQ(got.status, s.status) << "block " << block;
                    EXPECT_TRUE(got.out == want.out) << "bulk loop, block " << block;
                }
            });
            const run_result r = run_program(p.exe, s.text);
            EXPECT_EQ(r.status, s.status);
            EXPECT_TRUE(r.out == want.out) << "the program itself gives the same bytes";
        }
    }
}

} // namespace
