// Every program's bulk loop, at every vector level this processor runs,
// gives its plain loop's output and status: in this process, on texts made
// without any other program (pieces that matter to each conversion, drawn
// at random, among generated Shift_JIS text). It needs no processes and no
// converter, so it runs in the Windows build too, under Wine, where the
// vector code is compiled by another compiler for another calling
// convention.
#include "brisel.h"
#include "dellmoor.h"
#include "pennick.h"
#include "quendal.h"
#include "varnhold.h"

#include "run_program.h"
#include "sample_text.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct program_loops {
    const char* name;
    filter_fn plain;
    filter_fn bulk;
    cr_rule rule;
    std::vector<std::string> pieces; // drawn at random between stretches of text
};

// Stretches of generated Shift_JIS text (with backslashes, kana, lone
// pairs cut by the pieces) and the program's pieces, about size bytes.
std::string text_for(const program_loops& p, unsigned seed, std::size_t size) {
    std::mt19937 rng(seed);
    const std::string kanji = random_kanji_text(size, seed, true);
    const std::string sjis = random_sjis_text(size, seed + 1);
    std::string text;
    std::size_t k = 0, s = 0;
    while (text.size() < size) {
        const std::size_t run = rng() % 90;
        const std::string& from = rng() % 2 ? kanji : sjis;
        std::size_t& at = &from == &kanji ? k : s;
        text += from.substr(at % from.size(), run);
        at += run;
        for (unsigned n = rng() % 4; n > 0; --n)
            text += p.pieces[rng() % p.pieces.size()];
    }
    return text;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The text with each backslash and x that would begin a malformed escape
// made a backslash and y, so that dellmoor reads it to its end.
std::string without_bad_escapes(std::string s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '\\' || (s[i + 1] != 'x' && s[i + 1] != 'X')) continue;
        if (i + 3 < s.size() && is_hex(s[i + 2]) && is_hex(s[i + 3]))
            i += 3;
        else
            s[i + 1] = 'y';
    }
    return s;
}

std::string random_bytes(unsigned seed, std::size_t size) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        const char c = static_cast<char>(rng());
        s.push_back(c == 0x1A ? '\r' : c); // a Ctrl-Z would end it early
    }
    return s;
}

TEST(BulkLevels, EveryProgramMatchesItsPlainLoop) {
    const std::vector<std::string> line_ends = {"\r\n", "\n", "\r", "\r\r\n"};
    auto with = [&](std::vector<std::string> v) {
        v.insert(v.end(), line_ends.begin(), line_ends.end());
        return v;
    };
    const program_loops programs[] = {
        {"brisel", brisel_filter, brisel_filter_bulk, cr_rule::before_lf,
         with({"\x8A", "\x8A\x7F", "\x0E", "\x0F", "\xB1", "\xFC\xFC", "\xFD",
               std::string(100, 'a'), std::string(63, 'b') + "\r\n"})},
        {"quendal", quendal_filter, quendal_filter_bulk, cr_rule::before_lf,
         with({"\x0E", "\x0E\x34\x41", "\x0F", "\x0E\x34\x0F", "\x7F", "\x20", std::string(1, '\0'),
               "\x0F" + std::string(100, 'a'), std::string(63, 'b') + "\r\n"})},
        {"varnhold", varnhold_filter, varnhold_filter_bulk, cr_rule::every,
         with({"\"", "\"\x8A\xBF\"", "\x8A", std::string(1, '\0'), std::string(1500, 'a')})},
        {"pennick", pennick_filter, pennick_filter_bulk, cr_rule::before_lf,
         with({"\xB1", "\xDF", "\xA0", "\xE0", "\x81\xB1", "\\xB1"})},
        {"dellmoor", dellmoor_filter, dellmoor_filter_bulk, cr_rule::before_lf,
         with({"\\xB1", "\\XdF", "\\x7f", "\\", "\\\\", "\\\xB1"})},
    };
    for (const program_loops& p : programs) {
        SCOPED_TRACE(p.name);
        std::vector<std::string> inputs = {text_for(p, 1, 200000), text_for(p, 2, 3000),
                                           random_bytes(3, 100000)};
        if (p.plain == dellmoor_filter) {
            inputs[0] = without_bad_escapes(inputs[0]);
            inputs[1] = without_bad_escapes(inputs[1]);
        }
        // The other side of the round trips.
        if (p.plain == quendal_filter)
            inputs.push_back(run_filter(brisel_filter, inputs[0], cr_rule::before_lf).out);
        if (p.plain == dellmoor_filter) {
            inputs.push_back(run_filter(pennick_filter, inputs[0], cr_rule::before_lf).out);
            inputs.push_back(inputs[0] + "\\xB1\\xG1\r\n"); // a syntax error at the end
        }
        // The generated texts are read to their end.
        for (std::size_t i : {0, 1}) {
            const filter_result r = run_filter(p.plain, inputs[i], p.rule);
            EXPECT_EQ(r.status, 0);
            EXPECT_GT(r.out.size(), inputs[i].size() / 2);
        }
        if (p.plain == dellmoor_filter) {
            EXPECT_EQ(run_filter(p.plain, inputs.back(), p.rule).status, DELLMOOR_SYNTAX_ERROR);
        }
        for (const std::string& input : inputs) {
            const filter_result want = run_filter(p.plain, input, p.rule);
            // Reads of a byte or three on the short text only.
            const std::vector<std::size_t> blocks =
                input.size() < 10000 ? std::vector<std::size_t>{1, 3, 512}
                                     : std::vector<std::size_t>{511, 4099, 65536};
            for_each_vector_level([&] {
                for (std::size_t block : blocks) {
                    const filter_result got = run_filter(p.bulk, input, p.rule, block);
                    EXPECT_EQ(got.status, want.status) << "block " << block;
                    EXPECT_TRUE(got.out == want.out)
                        << "block " << block << ", input of " << input.size() << " bytes";
                }
            });
        }
    }
}

} // namespace

// Lines of single-byte characters whose CR LF falls at every place near
// the end of a read, where the windows stop and the step takes over: a
// window that copies a CR must not leave its LF to the step. After a
// double-byte character, and after a run of shift-coded text, too.
TEST(BulkLevels, LineEndsWhereTheWindowsOfAReadStop) {
    const struct {
        const char* name;
        filter_fn plain, bulk;
        cr_rule rule;
    } programs[] = {
        {"brisel", brisel_filter, brisel_filter_bulk, cr_rule::before_lf},
        {"quendal", quendal_filter, quendal_filter_bulk, cr_rule::before_lf},
        {"varnhold", varnhold_filter, varnhold_filter_bulk, cr_rule::every},
        {"pennick", pennick_filter, pennick_filter_bulk, cr_rule::before_lf},
        {"dellmoor", dellmoor_filter, dellmoor_filter_bulk, cr_rule::before_lf},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        for (const std::string before : {"", "\x8A\xBF", "\x0E\x34\x41\x0F"}) {
            for (const std::size_t block : {std::size_t{511}, std::size_t{4099}}) {
                for (std::size_t n = block - 200; n < block + 2; ++n) {
                    const std::string input =
                        before + std::string(n, 'a') + "\r\n" + std::string(300, 'b') + "\r\n";
                    const filter_result want = run_filter(p.plain, input, p.rule);
                    for_each_vector_level([&] {
                        const filter_result got = run_filter(p.bulk, input, p.rule, block);
                        ASSERT_TRUE(got.out == want.out && got.status == want.status)
                            << "line of " << n << " bytes, reads of " << block;
                    });
                }
            }
        }
    }
}
