// The report of data left unread after a Ctrl-Z, by every program run as a
// whole process: its line and byte offset in the file, and the count of
// bytes not read; in a pipe, from the bytes of the same read. Standard
// output and the status stay as without it, and there is no report where
// the rest is all Ctrl-Z.
#include "banners.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct program {
    const char* name;
    const char* exe;
    const char* banner; // its banner text, or nullptr
};

const program PROGRAMS[] = {
    {"brisel", BRISEL_EXE, BRISEL_BANNER},       {"quendal", QUENDAL_EXE, QUENDAL_BANNER},
    {"varnhold", VARNHOLD_EXE, VARNHOLD_BANNER}, {"pennick", PENNICK_EXE, nullptr},
    {"dellmoor", DELLMOOR_EXE, nullptr},
};

// What the program writes on standard error when there is nothing to
// report: its banner (to a file: the Shift_JIS bytes, CR LF line ends).
std::string banner_of(const program& p) {
    return p.banner != nullptr ? crlf(banner_sjis(p.banner)) : std::string();
}

// The input and the report that follows "prog: " on standard error.
struct ctrl_z_case {
    const char* name;
    std::string input;
    const char* report; // after "prog: "; "" for none
};

std::vector<ctrl_z_case> ctrl_z_cases() {
    const std::string text = "ab\r\ncd\r\nef";
    std::string long_lines; // 100 000 bytes, 2 000 lines: past one block
    for (int i = 0; i < 2000; ++i)
        long_lines += std::string(48, 'a') + "\r\n";
    return {
        {"data after", text + "\x1A" + "gh\r\n",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10; the 4 "
         "bytes after it were not read"},
        {"one byte after", text + "\x1A" + "g",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10; the 1 byte "
         "after it was not read"},
        {"Ctrl-Z first",
         "\x1A"
         "ab\r\n",
         "the input ended at a Ctrl-Z (0x1A) on line 1, at byte offset 0; the 4 "
         "bytes after it were not read"},
        {"Ctrl-Z Ctrl-Z data", text + "\x1A\x1A" + "g",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10; the 2 "
         "bytes after it were not read"},
        {"a CR before it", "ab\r\x1A\r\n",
         "the input ended at a Ctrl-Z (0x1A) on line 1, at byte offset 3; the 2 "
         "bytes after it were not read"},
        {"past the first block", long_lines + "\x1A" + long_lines,
         "the input ended at a Ctrl-Z (0x1A) on line 2001, at byte offset 100000; "
         "the 100000 bytes after it were not read"},
        {"Ctrl-Z padding, then data", text + std::string(70000, '\x1A') + "x",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10; the 70000 "
         "bytes after it were not read"},
        {"Ctrl-Z last", text + "\r\n\x1A", ""},
        {"only Ctrl-Z after it", text + "\x1A\x1A\x1A", ""},
        {"much Ctrl-Z padding", text + std::string(70000, '\x1A'), ""},
        {"no Ctrl-Z", text + "\r\n", ""},
    };
}

// What a program writes for these texts of letters, line ends and Ctrl-Z:
// the text up to the first Ctrl-Z, with its CRs dropped by varnhold (and
// each LF written as CR LF again); the other programs copy every byte.
std::string copied(const program& p, const std::string& input) {
    std::string cut = input.substr(0, input.find('\x1A'));
    if (std::string_view(p.name) != "varnhold") return cut;
    std::string s;
    for (const char c : cut)
        if (c != '\r') s += c == '\n' ? "\r\n" : std::string(1, c);
    return s;
}

TEST(CtrlZReport, RegularFile) {
    for (const program& p : PROGRAMS) {
        const std::string banner = banner_of(p);
        for (const ctrl_z_case& c : ctrl_z_cases()) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const run_result r = run_with_args(p.exe, {}, input_kind::file, c.input);
            EXPECT_EQ(hex_bytes{r.out}, hex_bytes{copied(p, c.input)});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err,
                      banner + (*c.report != '\0' ? std::string(p.name) + ": " + c.report + "\n"
                                                  : std::string()));
        }
    }
}

// In a pipe only the bytes that came with the Ctrl-Z in its read are
// looked at: a report when they are not all Ctrl-Z, without a count, and
// nothing more is read.
TEST(CtrlZReport, FromAPipe) {
    const struct {
        const char* name;
        std::string input;
        const char* report; // after "prog: "; "" for none
    } cases[] = {
        {"data after", from_hex("61 62 0D 0A 63 1A 67 68 0D 0A"),
         "the input ended at a Ctrl-Z (0x1A) on line 2, at byte offset 5; more input followed it "
         "and was not read"},
        {"Ctrl-Z Ctrl-Z data", from_hex("61 0A 0A 0A 1A 1A 67"),
         "the input ended at a Ctrl-Z (0x1A) on line 4, at byte offset 4; more input followed it "
         "and was not read"},
        {"only Ctrl-Z after it", from_hex("61 62 0D 0A 63 1A 1A 1A"), ""},
        {"Ctrl-Z last", from_hex("61 62 0D 0A 1A"), ""},
    };
    for (const program& p : PROGRAMS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const run_result from_file = run_program(p.exe, c.input);
            const run_result r = run_with_args(p.exe, {}, input_kind::pipe, c.input);
            EXPECT_EQ(hex_bytes{r.out}, hex_bytes{from_file.out});
            EXPECT_EQ(r.err, banner_of(p) + (*c.report != '\0'
                                                 ? std::string(p.name) + ": " + c.report + "\n"
                                                 : std::string()));
            EXPECT_EQ(r.status, 0);
        }
    }
}

// Input that comes after the read that held the Ctrl-Z is not read, and
// not spoken of: the pipe may go on without end.
TEST(CtrlZReport, NothingReadPastTheCtrlZ) {
    const std::string cmd = "{ (printf 'ab\\032'; sleep 0.3; printf 'cd\\r\\n') | " +
                            std::string(PENNICK_EXE) + " 2>&1; }";
    EXPECT_EQ(shell_filter(cmd, ""), "ab");
}

// A file handed over at an offset: the position is still that in the file.
TEST(CtrlZReport, OffsetInTheFile) {
    const std::string input = "skipped\nab\r\ncd\x1Axy";
    const run_result r = run_with_args(PENNICK_EXE, {}, input_kind::file, input, 8);
    EXPECT_EQ(r.out, "ab\r\ncd");
    EXPECT_EQ(r.err,
              "pennick: the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 14; the "
              "2 bytes after it were not read\n");
}

// dellmoor stopped by a syntax error before the Ctrl-Z did not read to it.
TEST(CtrlZReport, NoneAfterASyntaxError) {
    const run_result r = run_with_args(DELLMOOR_EXE, {}, input_kind::file, "ab\\xZZ\x1A more");
    EXPECT_EQ(r.status, 255);
    // Where the escape was, and nothing of the Ctrl-Z: the input was not read to it.
    EXPECT_EQ(r.err, "dellmoor: syntax error: a kana escape needs two hexadecimal digits after \\x "
                     "(on line 1, at byte offset 2)\n");
}

} // namespace
