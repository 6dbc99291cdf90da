// The kana escape filters undo each other: for a text without the byte
// 0x5C, the unescaper gives back what the escaper read; for any text, the
// escaper reports a backslash exactly when it does not.
#include "dellmoor.h"
#include "pennick.h"

#include "run_program.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the text-mode streams make of a file taken through two byte filters
// that copy line ends: the input ends at the first Ctrl-Z, and each LF
// without a CR before it gains one. Every other byte, a lone CR included,
// comes back unchanged.
std::string through_text_mode(std::string_view file) {
    file = file.substr(0, file.find('\x1A'));
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) out.push_back('\r');
        out.push_back(file[i]);
    }
    return out;
}

// All byte values but the backslash and Ctrl-Z.
std::vector<char> usable_bytes() {
    std::vector<char> bytes;
    for (unsigned b = 0; b < 256; ++b)
        if (b != 0x5C && b != 0x1A) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// Every ordered pair of usable bytes, each pair followed by an A. Whatever
// the pair is, the pairing of lead and trail bytes is settled by the A, so
// every byte stands once after every other byte at the start of a
// character: as a trail byte after each lead byte and on its own after
// each byte that is no lead byte.
std::string all_pairs() {
    std::string s;
    for (char a : usable_bytes()) {
        for (char b : usable_bytes()) {
            s.push_back(a);
            s.push_back(b);
            s.push_back('A');
        }
    }
    return s;
}

struct round_trip {
    run_result escaped, back;
};

round_trip through_programs(const std::string& file) {
    round_trip r;
    r.escaped = run_program(PENNICK_EXE, file);
    r.back = run_program(DELLMOOR_EXE, r.escaped.out);
    return r;
}

void expect_given_back(const std::string& file, const round_trip& r) {
    EXPECT_EQ(r.escaped.status, 0);
    EXPECT_EQ(r.escaped.err, "");
    EXPECT_EQ(r.back.status, 0);
    EXPECT_EQ(r.back.err, "");
    const std::string want = through_text_mode(file);
    EXPECT_TRUE(r.back.out == want) << "round trip of " << file.size() << " bytes gives "
                                    << r.back.out.size() << " bytes, " << want.size() << " wanted";
}

TEST(KanaRoundTrip, EveryPairOfBytesAsFiles) {
    const std::string text = all_pairs();
    const round_trip r = through_programs(text);
    EXPECT_NE(r.escaped.out.find(std::string("\0\\xA1A", 6)), std::string::npos);
    expect_given_back(text, r);
    // The line ends of the text were LF only and come back as CR LF.
    EXPECT_NE(r.back.out, text);
}

TEST(KanaRoundTrip, ShuffledBytesAsFiles) {
    std::vector<char> bytes = usable_bytes();
    std::mt19937 rng(1);
    for (int round = 0; round < 4; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            std::shuffle(bytes.begin(), bytes.end(), rng);
            text.append(bytes.begin(), bytes.end());
        }
        SCOPED_TRACE(round);
        expect_given_back(text, through_programs(text));
    }
}

TEST(KanaRoundTrip, DiskLevelForms) {
    const struct {
        const char* name;
        std::string file;
        std::string back;
    } cases[] = {
        {"CR LF stays CR LF", from_hex("B1 0D 0A 82 A0 B2 0D 0A"),
         from_hex("B1 0D 0A 82 A0 B2 0D 0A")},
        {"LF becomes CR LF", from_hex("B1 0A 41 0A"), from_hex("B1 0D 0A 41 0D 0A")},
        {"lead byte before CR LF", from_hex("8A 0D 0A B1"), from_hex("8A 0D 0A B1")},
        {"lead byte before LF", from_hex("8A 0A B1"), from_hex("8A 0D 0A B1")},
        {"lone CR", from_hex("B1 0D B2 8A 0D B3"), from_hex("B1 0D B2 8A 0D B3")},
        {"CR CR LF", from_hex("B1 0D 0D 0A"), from_hex("B1 0D 0D 0A")},
        {"CR at end", from_hex("B1 0D"), from_hex("B1 0D")},
        {"Ctrl-Z at end", from_hex("B1 0D 0A 1A"), from_hex("B1 0D 0A")},
        {"Ctrl-Z in the middle", from_hex("B1 1A B2 0D 0A"), from_hex("B1")},
        {"Ctrl-Z as a trail byte", from_hex("B1 8A 1A B2"), from_hex("B1 8A")},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(hex_bytes{through_text_mode(c.file)}, hex_bytes{c.back});
        const round_trip r = through_programs(c.file);
        EXPECT_EQ(hex_bytes{r.back.out}, hex_bytes{c.back});
        EXPECT_EQ(r.escaped.status, 0);
        EXPECT_EQ(r.back.status, 0);
    }
}

// The sample letter is Shift_JIS with CR LF line ends and half-width
// katakana, and has no backslash: it comes back byte for byte.
TEST(KanaRoundTrip, SampleLetter) {
    std::string path = __FILE__;
    path = path.substr(0, path.rfind('/')) + "/../examples/letter.txt";
    std::ifstream f(path, std::ios::binary);
    if (!f) GTEST_SKIP() << "no sample letter at " << path;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string letter = ss.str();
    ASSERT_EQ(letter.find('\\'), std::string::npos);
    const round_trip r = through_programs(letter);
    EXPECT_NE(r.escaped.out, letter) << "the letter has half-width katakana";
    expect_given_back(letter, r);
    EXPECT_TRUE(r.back.out == letter);
}

// A random file of any bytes but the backslash, with lead bytes, kana, CR
// and LF more frequent than chance; one file in ten holds a Ctrl-Z.
std::string random_file(std::mt19937& rng, std::size_t size) {
    const char favoured[] = {'\r', '\n', '\x81', '\x9F', '\xE0', '\xFC', '\xA1', '\xDF', 'x'};
    std::string s;
    while (s.size() < size) {
        char c = rng() % 4 == 0 ? favoured[rng() % sizeof favoured] : static_cast<char>(rng());
        if (c == '\x1A') c = 'Z';
        if (c != '\\') s.push_back(c);
    }
    if (!s.empty() && rng() % 10 == 0) s[rng() % s.size()] = '\x1A';
    return s;
}

constexpr std::size_t BLOCK_SIZES[] = {1, 2, 3, 7, 512, STREAM_BLOCK};

TEST(KanaRoundTrip, RandomFilesInProcessAtEveryBlockSize) {
    std::mt19937 rng(29);
    for (int n = 0; n < 300; ++n) {
        const std::string file = random_file(rng, rng() % 3000);
        const std::string want = through_text_mode(file);
        for (std::size_t block : BLOCK_SIZES) {
            const filter_result escaped =
                run_filter(pennick_filter, file, cr_rule::before_lf, block);
            const filter_result back =
                run_filter(dellmoor_filter, escaped.out, cr_rule::before_lf, block);
            if (escaped.status != 0 || back.status != 0 || back.out != want) {
                ADD_FAILURE() << "file " << n << ", block " << block << ": "
                              << to_hex(file.substr(0, 200));
                return;
            }
        }
    }
}

// Random texts of the pieces that matter to dellmoor's reading of
// backslashes, through both loops in this process at every vector level,
// read whole (windows) and a byte at a time (the step): pennick reports a
// backslash if and only if dellmoor does not give back the text, and
// dellmoor gives back everything before the first it reports.
TEST(KanaRoundTrip, BackslashReportedExactlyWhenNotGivenBack) {
    const std::string pieces[] = {"\\",       "\\",   "\\",   "\\\\", "x",    "X",    "B1",
                                  "b1",       "A0",   "4",    "G",    "\xB1", "\xDE", "\x95\x5C",
                                  "\x83\x5C", "\x95", "\x81", "a",    "\r\n", "\n",   "\r"};
    std::mt19937 rng(43);
    std::size_t reported = 0;
    std::size_t given_back = 0;
    for_each_vector_level([&] {
        for (int n = 0; n < 500; ++n) {
            // Of a few of the pieces each time, so that some texts hold
            // no kana, no x or few backslashes.
            std::vector<std::string> some = {"a"};
            for (const std::string& piece : pieces)
                if (rng() % 3 == 0) some.push_back(piece);
            std::string file;
            const std::size_t size = rng() % 400;
            while (file.size() < size)
                file += some[rng() % some.size()];
            if (!file.empty() && rng() % 8 == 0) file[rng() % file.size()] = '\x1A';
            const std::string want = through_text_mode(file);
            for (std::size_t block : {STREAM_BLOCK, std::size_t{1}}) {
                const filter_result escaped =
                    run_filter(pennick_filter_bulk, file, cr_rule::before_lf, block);
                const filter_result back =
                    run_filter(dellmoor_filter_bulk, escaped.out, cr_rule::before_lf);
                const code_count& m = escaped.report.kinds[PENNICK_BACKSLASHES_LOST];
                const bool same = back.status == 0 && back.out == want;
                // Counted among the texts long enough for windows.
                if (file.size() > 200) (same ? given_back : reported) += 1;
                if ((m.count == 0) != same) {
                    ADD_FAILURE() << (same ? "reported" : "not reported") << ", reads of " << block
                                  << ": " << to_hex(file);
                    return;
                }
                if (m.count == 0) continue;
                ASSERT_LT(m.first_offset, file.size());
                EXPECT_EQ(file[m.first_offset], '\\') << to_hex(file);
                EXPECT_TRUE(back.out.starts_with(through_text_mode(file.substr(0, m.first_offset))))
                    << to_hex(file);
            }
        }
    });
    // Both kinds are common among the long texts.
    EXPECT_GT(reported, (reported + given_back) / 8);
    EXPECT_GT(given_back, (reported + given_back) / 8) << reported;
}

} // namespace
