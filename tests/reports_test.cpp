// What the programs say on standard error about input they did not
// expect: codes written as 00 00 with the place of the first, a byte
// dropped at the end, input that looks like UTF-8, and dellmoor's bad
// escape. Standard output and the exit status stay as they are; correct
// input gives no report.
#include "banners.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct report_case {
    const char* name;
    const char* exe;
    const char* banner; // the program's banner text, or null
    std::string input;
    std::string output;
    std::string reports; // after the banner
    int status = 0;
};

std::string err_of(const char* banner, const std::string& reports) {
    return (banner != nullptr ? crlf(banner_sjis(banner)) : std::string()) + reports;
}

TEST(Reports, TableOfBadInputs) {
    // A bad pair on line 1001, in the fourth block of 64 KiB.
    const std::string long_text = repeat(repeat("\x82\xA0", 99) + "\r\n", 1000) + "A\x81\x7F";
    const report_case cases[] = {
        {"UTF-8 text read as Shift_JIS", BRISEL_EXE, BRISEL_BANNER,
         from_hex("E6 A7 98 0D 0A 41 0D 0A"), from_hex("0E 6C 29 00 00 0F 41 0D 0A"),
         "brisel: pairs that are no Shift_JIS character, written as 00 00: 1 (the first at line "
         "1, byte offset 2)\n"
         "brisel: the input looks like UTF-8, not Shift_JIS; convert it first with: iconv -f "
         "UTF-8 -t SHIFT_JIS\n"},
        {"three bad pairs, the first after a CR LF", BRISEL_EXE, BRISEL_BANNER,
         from_hex("41 0D 0A 8A 0A 88 7F 42 88 20"),
         from_hex("41 0D 0A 0E 00 00 00 00 0F 42 0E 00 00"),
         "brisel: pairs that are no Shift_JIS character, written as 00 00: 3 (the first at line "
         "2, byte offset 3)\n"},
        {"lead byte at the end", BRISEL_EXE, BRISEL_BANNER, from_hex("41 8A"), from_hex("41"),
         "brisel: a lead byte at the end of the input was dropped (byte offset 1)\n"},
        {"byte-order mark", BRISEL_EXE, BRISEL_BANNER, from_hex("EF BB BF 41 0D 0A"),
         from_hex("0E 7E 3D 0F BF 41 0D 0A"),
         "brisel: the input looks like UTF-8, not Shift_JIS; convert it first with: iconv -f "
         "UTF-8 -t SHIFT_JIS\n"},
        {"bad pair far into the file", BRISEL_EXE, BRISEL_BANNER, long_text,
         "", // not compared
         "brisel: pairs that are no Shift_JIS character, written as 00 00: 1 (the first at line "
         "1001, byte offset 200001)\n"},
        {"varnhold: UTF-8 text", VARNHOLD_EXE, VARNHOLD_BANNER, from_hex("E6 A7 98 20 0D 0A"),
         "0x6C,0x290x00,0x00\r\n",
         "varnhold: pairs that are no Shift_JIS character, written as 0x00,0x00: 1 (the first at "
         "line 1, byte offset 2)\n"
         "varnhold: the input looks like UTF-8, not Shift_JIS; convert it first with: iconv -f "
         "UTF-8 -t SHIFT_JIS\n"},
        {"varnhold: lead byte at the end", VARNHOLD_EXE, VARNHOLD_BANNER, from_hex("41 0D 0A 8A"),
         "A\r\n", "varnhold: a lead byte at the end of the input was dropped (byte offset 3)\n"},
        {"quendal: bad code and a held byte", QUENDAL_EXE, QUENDAL_BANNER,
         from_hex("41 0D 0A 0E 20 21 0F 0E 34"), from_hex("41 0D 0A 00 00"),
         "quendal: JIS codes with a byte outside 0x21..0x7E, written as 00 00: 1 (the first at "
         "line 2, byte offset 4)\n"
         "quendal: the first byte of a JIS code, still held at the end of the input, was dropped "
         "(byte offset 8)\n"},
        {"dellmoor: a path read as an escape", DELLMOOR_EXE, nullptr, "see C:\\xtools\\bin\r\n",
         "see C:Syntax error detected by \\x??\r\n",
         "dellmoor: syntax error at line 1, byte offset 6: a kana escape needs two hexadecimal "
         "digits after \\x\n",
         255},
        {"dellmoor: on line 3", DELLMOOR_EXE, nullptr, "\\xB1\r\n\r\nok \\x4", "\xB1\r\n\r\nok ",
         "", 0}, // an escape cut off by the end is dropped without a word
        {"dellmoor: bad escape on line 3", DELLMOOR_EXE, nullptr, "\\xB1\r\n\r\nok \\x4G",
         "\xB1\r\n\r\nok Syntax error detected by \\x??\r\n",
         "dellmoor: syntax error at line 3, byte offset 11: a kana escape needs two hexadecimal "
         "digits after \\x\n",
         255},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run_program(c.exe, c.input);
        if (!c.output.empty()) {
            EXPECT_EQ(hex_bytes{r.out}, hex_bytes{c.output});
        }
        EXPECT_EQ(r.err, err_of(c.banner, c.reports));
        EXPECT_EQ(r.status, c.status);
    }
}

// Through a pipe the offsets are the same: they count the bytes as read.
TEST(Reports, SameThroughAPipe) {
    const std::string input = from_hex("41 0D 0A 8A 0A");
    const run_result file = run_program(BRISEL_EXE, input);
    const std::string piped = shell_filter(
        "sh -c 'cat | " + std::string(BRISEL_EXE) + " 2>&1 >/dev/null | tail -n 1'", input);
    EXPECT_EQ(piped,
              "brisel: pairs that are no Shift_JIS character, written as 00 00: 1 (the first at "
              "line 2, byte offset 3)\n");
    EXPECT_TRUE(file.err.ends_with(piped));
}

// Correct input, of every program: standard error holds the banner alone.
TEST(Reports, NoneOnCorrectInput) {
    const std::string sjis = repeat("A \x8A\xBF\x82\xA0 \"\x82\xA0\" \xB1\r\n", 5000);
    const struct {
        const char* exe;
        const char* banner;
        std::string input;
    } runs[] = {
        {BRISEL_EXE, BRISEL_BANNER, sjis},
        {VARNHOLD_EXE, VARNHOLD_BANNER, sjis},
        {PENNICK_EXE, nullptr, sjis},
        {QUENDAL_EXE, QUENDAL_BANNER, run_program(BRISEL_EXE, sjis).out},
        {DELLMOOR_EXE, nullptr, run_program(PENNICK_EXE, sjis).out},
    };
    for (const auto& c : runs) {
        SCOPED_TRACE(c.exe);
        const run_result r = run_program(c.exe, c.input);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, err_of(c.banner, ""));
    }
}

} // namespace
