// What a run reports about its input is the same whatever the size of the
// reads that brought it: every program's bulk loop, on inputs made to put
// the places that matter on every read edge, read in pieces of every size
// from 1 to 140 bytes, and with the same inputs behind padding that puts
// them across the edge of a stream block. Each is compared with the
// report of one read of the whole input; every line given is checked
// against the LFs before its offset.
#include "brisel.h"
#include "dellmoor.h"
#include "pennick.h"
#include "quendal.h"
#include "varnhold.h"

#include "run_program.h"
#include "sample_text.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

#if defined(_WIN32)
// Under Wine every memory file costs a file of the system: the inputs made
// by hand alone, at the active level.
constexpr std::size_t RANDOM_INPUTS = 0;
template <class F> void at_levels(F f) {
    f();
}
#else
constexpr std::size_t RANDOM_INPUTS = 70;
template <class F> void at_levels(F f) {
    for_each_vector_level(f);
}
#endif

// Everything the report holds, as text, so that two can be compared and a
// difference shown.
std::string describe(const input_report& r) {
    std::ostringstream s;
    auto place = [&](const char* what, std::uint64_t count, std::uint64_t offset,
                     std::uint64_t line) {
        s << what << " " << count;
        if (count != 0) s << " at " << offset << " line " << line;
        s << "; ";
    };
    for (std::size_t i = 0; i < REPORT_KINDS; ++i) {
        const code_count& c = r.kinds[i];
        place(std::to_string(i).c_str(), c.count, c.first_offset, c.first_line);
    }
    s << "lfs " << r.lfs << "; hints";
    if (looks_utf8(r.evidence)) s << " UTF-8";
    if (looks_euc_jp(r.evidence)) s << " EUC-JP";
    if (looks_sjis(r.evidence)) s << " Shift_JIS";
    if (looks_iso_2022_jp(r.evidence)) s << " ISO-2022-JP";
    return s.str();
}

// The report with the lines of the places the loop gave none filled in as
// the report reads them from the file: 1 and the LFs before the place.
input_report with_lines_read(input_report r, const std::string& input) {
    for (code_count& c : r.kinds)
        if (c.count != 0 && c.first_line == 0 && c.first_offset <= input.size())
            c.first_line =
                1 + static_cast<std::uint64_t>(std::count(
                        input.begin(), input.begin() + static_cast<std::ptrdiff_t>(c.first_offset),
                        '\n'));
    return r;
}

// The same report for the input behind `pad` bytes that hold `pad_lfs` LFs
// and change no state: every offset and line moved on by them (the LFs of
// the input are counted in a pipe only, and these inputs are files).
input_report moved(input_report r, std::uint64_t pad, std::uint64_t pad_lfs) {
    auto move = [&](std::uint64_t& offset, std::uint64_t& line) {
        offset += pad;
        if (line != 0) line += pad_lfs;
    };
    for (code_count& c : r.kinds)
        if (c.placed) move(c.first_offset, c.first_line);
    return r;
}

// A line given for an offset is 1 and the LFs of the input before it. A
// program that counts the lines of a file until the kinds of line_kinds
// (bits of their indexes) have their places gives those their lines, and
// the others their lines or none; one that does not count them gives
// none. A place given no line has it read from the file by the report.
void expect_lines_of_the_input(const input_report& r, const std::string& input, bool lines,
                               unsigned line_kinds, const std::string& what) {
    for (std::size_t i = 0; i < REPORT_KINDS; ++i) {
        const code_count& c = r.kinds[i];
        if (c.count == 0) continue;
        ASSERT_LE(c.first_offset, input.size()) << what << ": report " << i;
        const auto lfs = static_cast<std::uint64_t>(std::count(
            input.begin(), input.begin() + static_cast<std::ptrdiff_t>(c.first_offset), '\n'));
        const bool exact = lines && ((line_kinds >> i) & 1) != 0;
        if (exact || !lines || c.first_line != 0) {
            EXPECT_EQ(c.first_line, lines ? lfs + 1 : 0)
                << what << ": the line of report " << i << " at " << c.first_offset;
        }
    }
}

struct program {
    const char* name;
    filter_fn bulk;
    cr_rule rule;
    std::vector<std::string> inputs;
    bool lines = true; // it counts the lines of a file; otherwise its reports read them later
    unsigned line_kinds = ~0u; // the kinds whose places end the count
};

// Random text of the bytes that matter to a program, in short pieces.
std::vector<std::string> random_inputs(unsigned seed, const std::vector<std::string>& pieces,
                                       std::size_t count) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s;
        const std::size_t n = 20 + rng() % 120;
        while (s.size() < n)
            s += pieces[rng() % pieces.size()];
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<program> programs() {
    const std::string utf8 = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\r\n"; // 漢字の, UTF-8
    const std::string euc = "\xB4\xC1\xBB\xFA\xA4\xCE\r\n";              // 漢字の, EUC-JP
    const std::vector<std::string> sjis_pieces = {
        "a",    "\r\n",   "\n",       "\"",       "\x8A\xBF", "\x82\xA0",
        "\x81", "\x8A\n", "\x8A\r\n", "\x88\x7F", "\xFB\xFC", "\xF0\x40",
        "\xB1", "\r",     "\xE6\xBC", "\xA2",     "\x97",     "\xC3\x81",
        "\x0E", "\x0F",   "\x87\x40", "\x88\x9E", "\xED\x40"};
    const std::vector<std::string> shift_pieces = {
        "\x0E", "\x0F", "a", "\r\n", "\n", "\x21", "\x34\x41", "\x7F", "\x1B$B", "\x8A\xBF", "\r"};
    const std::vector<std::string> escape_pieces = {"\\x", "\\X",  "\\", "B1", "4",   "G",
                                                    "x",   "\r\n", "\n", "a",  "\\\\"};
    // Inputs that put a held byte, a sequence of another code or an
    // escape across the read edges.
    const std::vector<std::string> sjis_cases = {
        "A\x81\n\n\n\x7F\n",
        "\"a\x8A\"\n\n\"\x7F\"\n",
        std::string(30, 'a') + "\x8A\n\n\x7F\n" + std::string(30, 'b') + "\x88\x20",
        "ab\r\n\xFB\xFC\r\n\xF0\x40\x8A",
        "a\x0E\x8A\x0F\r\n\x0F\x0E\x82\xA0\x0E",
        // Long enough for windows: quotes, one left open, and half-width
        // katakana in them and outside.
        repeat("\"a\xB1\x8A\xBF\" \xB2\"\x82\xA0\r\n\"\"\x8A\"\xB3\n", 16) + "\"\xB1\"\"" +
            repeat("abc\r\n", 50),
        // Long enough for windows: codes of empty rows and of none, and
        // the kanji of a lead byte whose other row is empty.
        repeat("\x87\x40"
               "a\x88\x9F\x88\x9E\xED\x40\xFB\xFC\x88\x9F\x85",
               30),
        // Long enough for windows: shift codes alone, and as trail bytes.
        repeat("a\x0E\x8A\x0F\r\n\x0F\x0E\x82\xA0\x0E\x88\x0Eb\x8A\xBF", 30),
        "\xC3\x81\r\n",
        std::string("\xEF\xBB\xBF") + "abc\r\n",
        std::string("\xEF\xBB") + "abc\r\n",
        repeat(utf8, 6),
        repeat("\"", 1) + repeat(utf8, 5).append("\""),
        repeat(euc, 4) + "\xE0\xFE\r\n",
        repeat("\x8A\xBF\x82\xA0 \"\x82\xA0\" \xB1\r\n", 8),
    };
    const std::vector<std::string> shift_cases = {
        "\x0E\x21\x0F" + std::string(40, '\n') + "\x0E\x7F",
        "a\x0E\x34\x41\x3B\x0F\r\n\r\nb\x0E\x21\x21\x0F\x0E\x34",
        "A\x1B$B4A;z\x1B(B\r\n" + std::string(50, 'x') + "\x1B$@4A\x1B(J\r\n",
        repeat("\x8A\xBF\x82\xA0\r\n", 10),
        repeat(utf8, 6),
        repeat("\x0E\x34\x41\x0F a\r\n", 10),
    };
    // Backslashes as dellmoor will read what pennick writes.
    const std::vector<std::string> backslash_pieces = {
        "\\",   "\\",       "x",        "X",    "B1",   "b1", "G",
        "\xB1", "\x95\x5C", "\x83\x5C", "\x95", "\r\n", "\n", "\r"};
    const std::vector<std::string> backslash_cases = {
        std::string(61, 'a') + "\\\\\\\xB1\r\n\\\r\n\\",
        std::string(62, 'a') + "\x95\x5C\xC3\xDE\n\\xZZ \\\xB1",
        repeat("C:\\\xBF\xCC\xC4\\x41\\\\\xB1\n", 6) + "\\x4",
        repeat("\x83\x5C\x83\x5C\\\n", 9) + "\\X41\\x1b",
    };
    const std::vector<std::string> escape_cases = {
        "\\xB1\r\n\r\nok \\x4",
        "\\xB1\r\n\r\nok \\x4G",
        std::string(50, 'a') + "\r\n\\",
        repeat("\\xb6\\xde\r\n", 12) + "\\X",
    };
    return {
        {"brisel", brisel_filter_bulk, BRISEL_RULE,
         with(sjis_cases, random_inputs(1, sjis_pieces, RANDOM_INPUTS))},
        {"varnhold", varnhold_filter_bulk, VARNHOLD_RULE,
         with(sjis_cases, random_inputs(2, sjis_pieces, RANDOM_INPUTS))},
        {"pennick", pennick_filter_bulk, PENNICK_RULE,
         with(with(backslash_cases, sjis_cases),
              random_inputs(3, with(sjis_pieces, backslash_pieces), RANDOM_INPUTS)),
         true, 1u << PENNICK_BACKSLASHES_LOST},
        {"quendal", quendal_filter_bulk, QUENDAL_RULE,
         with(shift_cases, random_inputs(4, shift_pieces, RANDOM_INPUTS))},
        {"dellmoor", dellmoor_filter_bulk, DELLMOOR_RULE,
         with(escape_cases, random_inputs(5, escape_pieces, RANDOM_INPUTS))},
    };
}

TEST(ReportReads, SameAtEveryReadSize) {
    for (const program& p : programs()) {
        at_levels([&] {
            for (const std::string& input : p.inputs) {
                const std::string what = std::string(p.name) + " on " + to_hex(input);
                const filter_result one = run_filter(p.bulk, input, p.rule);
                expect_lines_of_the_input(one.report, input, p.lines, p.line_kinds, what);
                // Where the count of lines stops depends on the reads.
                const std::string want = describe(with_lines_read(one.report, input));
                for (std::size_t block = 1; block <= 140; ++block) {
                    const filter_result got = run_filter(p.bulk, input, p.rule, block);
                    const std::string lines = describe(with_lines_read(got.report, input));
                    EXPECT_EQ(lines, want) << what << ", reads of " << block;
                    EXPECT_TRUE(got.out == one.out) << what << ", reads of " << block;
                    if (lines != want) break;
                }
            }
        });
    }
}

// The same inputs behind neutral text that ends just before, at or after
// the edge of the first stream block.
TEST(ReportReads, SameAcrossTheBlockEdge) {
    for (const program& p : programs()) {
        const std::size_t cases = std::min<std::size_t>(p.inputs.size(), 12);
        for (std::size_t i = 0; i < cases; ++i) {
            const std::string& core = p.inputs[i];
            if (core.starts_with("\xEF\xBB")) continue; // a mark is a mark only at the start
            const filter_result alone = run_filter(p.bulk, core, p.rule);
            for (std::size_t before = STREAM_BLOCK - 70; before <= STREAM_BLOCK + 3; ++before) {
                std::string pad = repeat("abcdefg\n", before / 8 + 1).substr(0, before);
                const auto pad_lfs =
                    static_cast<std::uint64_t>(std::count(pad.begin(), pad.end(), '\n'));
                const std::string input = pad + core;
                const std::string want =
                    describe(moved(with_lines_read(alone.report, core), before, pad_lfs));
                for (std::size_t block : {STREAM_BLOCK, STREAM_BLOCK - 1, std::size_t{4093}}) {
                    const std::string what = std::string(p.name) + " on " + to_hex(core) +
                                             " after " + std::to_string(before) +
                                             " bytes, reads of " + std::to_string(block);
                    const filter_result got = run_filter(p.bulk, input, p.rule, block);
                    const std::string lines = describe(with_lines_read(got.report, input));
                    EXPECT_EQ(lines, want) << what;
                    expect_lines_of_the_input(got.report, input, p.lines, p.line_kinds, what);
                    if (lines != want) return;
                }
            }
        }
    }
}

} // namespace
