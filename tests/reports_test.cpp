// What the programs say on standard error about input they did not
// expect: codes written as 00 00 with the place of the first, a byte
// dropped at the end, input that looks like UTF-8, and dellmoor's bad
// escape. Standard output and the exit status stay as they are; correct
// input gives no report.
#include "banners.h"
#include "filter_stream.h"
#include "run_program.h"
#include "sample_text.h"
#include "sjis_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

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

// 会議の議事録を送ります。 and 日本語のテキストです。 in EUC-JP.
const std::string EUC_JP_TEXT =
    from_hex("B2 F1 B5 C4 A4 CE B5 C4 BB F6 CF BF A4 F2 C1 F7 A4 EA A4 DE A4 B9 A1 A3 0D 0A");
const std::string EUC_JP_TEXT_FC =
    from_hex("C6 FC CB DC B8 EC A4 CE A5 C6 A5 AD A5 B9 A5 C8 A4 C7 A4 B9 A1 A3 0D 0A");

// The hints' commands on this system: the conversion, then the program on
// its result.
std::string convert_first(const char* from, const char* prog, const char* in, const char* conv,
                          const char* out) {
    return std::string("convert it first with iconv: iconv -f ") + from + " -t CP932 " + in +
           " > " + conv + " && " + prog + " < " + conv + " > " + out;
}
const std::string UTF8_FOR_BRISEL =
    "brisel: the input looks like UTF-8, not Shift_JIS; " +
    convert_first("UTF-8", "brisel", "in.txt", "sjis.txt", "out.jis") + "\n";
const std::string UTF8_FOR_VARNHOLD =
    "varnhold: the input looks like UTF-8, not Shift_JIS; " +
    convert_first("UTF-8", "varnhold", "in.c", "sjis.c", "out.c") + "\n";

// pennick's report of the backslashes dellmoor will not give back, to the
// count.
const std::string DELLMOOR_STOPS =
    "pennick: dellmoor will stop with a syntax error at this backslash (an x or X after it, and "
    "then no two hexadecimal digits), and lose the rest of the text ";
const std::string BACKSLASHES_LOST =
    "pennick: backslashes (0x5C, also as the second byte of a double-byte character) that "
    "dellmoor will not give back as they stand: ";

TEST(Reports, TableOfBadInputs) {
    // A bad pair on line 1001, in the second block.
    const std::string long_text = repeat(repeat("\x82\xA0", 99) + "\r\n", 1000) + "A\x81\x7F";
    // The reproducers of a byte held for a pair in one block and completed
    // in a later one, with LFs between: the line is the held byte's.
    const std::string held_over_lfs = "\x0E\x21\x0F" + std::string(STREAM_BLOCK, '\n') + "\x0E\x7F";
    const std::string lead_over_lfs = "\x81" + std::string(STREAM_BLOCK + 4464, '\n') + "\x7F";
    const std::string lead_at_block_end = std::string(STREAM_BLOCK - 2, 'a') + "\x8A\n\x7F\n";
    const report_case cases[] = {
        // The hint first, before the count it explains.
        {"UTF-8 text read as Shift_JIS", BRISEL_EXE, BRISEL_BANNER,
         "\xE6\xA7\x98\xE6\xA7\x98\xE6\xA7\x98\xE6\xA7\x98\r\nA\r\n",
         from_hex("0E 6C 29 50 68 0F A7 0E 50 68 0F A7 0E 50 68 0F A7 0E 00 00 0F 41 0D 0A"),
         UTF8_FOR_BRISEL +
             "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 1, at byte "
             "offset 11)\n"},
        // Three characters of UTF-8 are not enough for a hint.
        {"three characters of UTF-8", BRISEL_EXE, BRISEL_BANNER,
         from_hex("E6 A7 98 0D 0A 41 0D 0A"), from_hex("0E 6C 29 00 00 0F 41 0D 0A"),
         "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 1, at byte offset "
         "2)\n"},
        {"three bad pairs, the first after a CR LF", BRISEL_EXE, BRISEL_BANNER,
         from_hex("41 0D 0A 8A 0A 88 7F 42 88 20"),
         from_hex("41 0D 0A 0E 00 00 00 00 0F 42 0E 00 00"),
         "brisel: invalid Shift_JIS pairs, written as 00 00: 3 (first on line 2, at byte offset "
         "3)\n"},
        {"lead byte at the end", BRISEL_EXE, BRISEL_BANNER, from_hex("41 0D 0A 8A"),
         from_hex("41 0D 0A"),
         "brisel: a lead byte at the end of the input was dropped (on line 2, at byte offset "
         "3)\n"},
        {"byte-order mark", BRISEL_EXE, BRISEL_BANNER, from_hex("EF BB BF 41 0D 0A"),
         from_hex("0E 7E 3D 0F BF 41 0D 0A"),
         "brisel: the input looks like UTF-8 with a byte-order mark, not Shift_JIS; convert it "
         "first with iconv: tail -c +4 in.txt | iconv -f UTF-8 -t CP932 > sjis.txt && brisel < "
         "sjis.txt > out.jis\n"
         "brisel: characters of rows that JIS X 0208 leaves empty (9..15 and 85..94: vendor "
         "characters, such as circled digits), written with a row byte 0x29..0x2F or 0x75..0x7E: "
         "1 (first on line 1, at byte offset 0)\n"},
        {"bad pair far into the file", BRISEL_EXE, BRISEL_BANNER, long_text,
         "", // not compared
         "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 1001, at byte "
         "offset 200001)\n"},
        {"Shift_JIS with a stray lead byte: no hint", BRISEL_EXE, BRISEL_BANNER,
         from_hex("C3 81 0D 0A"), from_hex("C3 0E 00 00"),
         "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 1, at byte offset "
         "1)\n"},
        {"user-defined and vendor characters", BRISEL_EXE, BRISEL_BANNER,
         from_hex("41 0D 0A FB FC 20 F0 40 88 9F 0D 0A"),
         from_hex("41 0D 0A 0E 96 7E 0F 20 0E 7F 21 30 21 0F 0D 0A"),
         "brisel: characters of lead byte 0xF0..0xFC (user-defined or vendor, with no JIS X 0208 "
         "code), written with a row byte 0x7F..0x98: 2 (first on line 2, at byte offset 3)\n"},
        // ① ㈱ (NEC, row 13), 亜 (row 16), 髙 as NEC chose it (row 89), the
        // last code of row 15, a bad pair.
        {"characters of empty rows", BRISEL_EXE, BRISEL_BANNER,
         from_hex("41 0D 0A 87 40 87 8A 88 9F 20 EE E0 88 9E 88 20"),
         from_hex("41 0D 0A 0E 2D 21 2D 6A 30 21 0F 20 0E 7C 62 2F 7E 00 00"),
         "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 2, at byte offset "
         "14)\n"
         "brisel: characters of rows that JIS X 0208 leaves empty (9..15 and 85..94: vendor "
         "characters, such as circled digits), written with a row byte 0x29..0x2F or 0x75..0x7E: "
         "4 (first on line 2, at byte offset 3)\n"},
        {"shift codes in the input", BRISEL_EXE, BRISEL_BANNER,
         from_hex("41 0D 0A 8A 0E 0E 42 8A BF 0F 0D 0A"),
         from_hex("41 0D 0A 0E 00 00 0F 0E 42 0E 34 41 0F 0F 0D 0A"),
         "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 2, at byte offset "
         "3)\n"
         "brisel: bytes 0x0E and 0x0F copied as they stand, which quendal takes for shift codes: "
         "2 (first on line 2, at byte offset 5)\n"},
        {"EUC-JP text", BRISEL_EXE, BRISEL_BANNER, from_hex("B4 C1 BB FA A4 CE 0D 0A E0 FE 0D 0A"),
         "", // not compared
         "brisel: the input looks like EUC-JP, not Shift_JIS; " +
             convert_first("EUC-JP-MS", "brisel", "in.txt", "sjis.txt", "out.jis") +
             "\n"
             "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 2, at byte "
             "offset 8)\n"
             "brisel: characters of lead byte 0xF0..0xFC (user-defined or vendor, with no JIS X "
             "0208 code), written with a row byte 0x7F..0x98: 1 (first on line 1, at byte offset "
             "3)\n"},
        {"varnhold: UTF-8 text", VARNHOLD_EXE, VARNHOLD_BANNER,
         "\"\xE6\xA7\x98 \xE6\xA7\x98 \xE6\xA7\x98 \xE6\xA7\x98\"\r\n",
         "0x6C,0x29,0x00,0x00,0x6C,0x29,0x00,0x00,0x6C,0x29,0x00,0x00,0x6C,0x29,\r\n",
         UTF8_FOR_VARNHOLD +
             "varnhold: invalid Shift_JIS pairs, written as 0x00,0x00: 3 (first on line 1, at "
             "byte offset 3)\n"
             "varnhold: a lead byte at the end of the input was dropped (on line 1, at byte "
             "offset 15)\n"},
        {"varnhold: UTF-8 text whose pairs all convert", VARNHOLD_EXE, VARNHOLD_BANNER,
         "\"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\"\r\n", "",
         UTF8_FOR_VARNHOLD +
             "varnhold: single bytes above 0x7F (half-width katakana, say) copied as they stand, "
             "so the output is not plain ASCII: 3 (first on line 1, at byte offset 3)\n"
             "varnhold: a lead byte at the end of the input was dropped (on line 1, at byte "
             "offset 12)\n"},
        {"varnhold: half-width katakana in a string and outside", VARNHOLD_EXE, VARNHOLD_BANNER,
         "s = {\"\xB1\x8A\xBF\"}; /* \xB2 */\r\n",
         "s = {\xB1"
         "0x34,0x41}; /* \xB2 */\r\n",
         "varnhold: single bytes above 0x7F (half-width katakana, say) copied as they stand, so "
         "the output is not plain ASCII: 2 (first on line 1, at byte offset 6)\n"},
        {"varnhold: a double quote in a character constant", VARNHOLD_EXE, VARNHOLD_BANNER,
         "if (c == '\"') {\r\n  s = \"\x8A\xBF\";\r\n}\r\n",
         "if (c == '') {\r\n  s = 0x34,0x41;\r\n}\r\n",
         "varnhold: the input ended inside a string: it holds an odd number of double quotes (one "
         "in a character constant or a comment, say), so those after that one were taken the "
         "wrong way round; the last, which opened the string, is (on line 2, at byte offset 26)\n"
         "varnhold: strings with no double-byte character lose their double quotes all the "
         "same, as varnhold is made for string tables (printf(\"%d\\n\", n) gives printf(%d\\n, "
         "n)); the first begins (on line 1, at byte offset 10)\n"},
        // A C source: a string with no double-byte character, characters
        // glued in a comment, and a string whose last character ends the
        // first 1023 bytes of its line.
        {"varnhold: a whole C source", VARNHOLD_EXE, VARNHOLD_BANNER,
         "int main(void) {\r\n  /* \x8A\xBF\x8E\x9A */\r\n  printf(\"%d\\n\", n);\r\n  s = "
         "\"\x8A\xBF\";\r\n"
         "  t = {\"" +
             std::string(1013, 'a') + "\x8A\xBF\", 0};\r\n}\r\n",
         "int main(void) {\r\n  /* 0x34,0x410x3B,0x7A */\r\n  printf(%d\\n, n);\r\n  s = "
         "0x34,0x41;\r\n  t = {" +
             std::string(1013, 'a') + "0x34,0x41,, 0};\r\n}\r\n",
         "varnhold: a string whose last character ends at byte 1023 (or 2046, ...) of a line, "
         "where varnhold reads the line in pieces, gets a comma after it all the same (,, in the "
         "list); the first ends (on line 5, at byte offset 1090)\n"
         "varnhold: strings with no double-byte character lose their double quotes all the same, "
         "as varnhold is made for string tables (printf(\"%d\\n\", n) gives printf(%d\\n, n)); the "
         "first begins (on line 3, at byte offset 41)\n"
         "varnhold: double-byte characters right after another outside double quotes (in a "
         "comment, say) give byte constants with no comma between (0x25,0x610x25,0x43); the first "
         "pair is (on line 2, at byte offset 25)\n"},
        {"varnhold: lead byte at the end", VARNHOLD_EXE, VARNHOLD_BANNER, from_hex("41 0D 0A 8A"),
         "A\r\n",
         "varnhold: a lead byte at the end of the input was dropped (on line 2, at byte offset "
         "3)\n"},
        {"varnhold: user-defined characters", VARNHOLD_EXE, VARNHOLD_BANNER,
         from_hex("22 FC FC 22 0D 0A"), "0x98,0x7E\r\n",
         "varnhold: characters of lead byte 0xF0..0xFC (user-defined or vendor, with no JIS X "
         "0208 code), written with a row constant 0x7F..0x98: 1 (first on line 1, at byte offset "
         "1)\n"},
        {"varnhold: a lead byte held over LFs", VARNHOLD_EXE, VARNHOLD_BANNER, lead_over_lfs, "",
         "varnhold: invalid Shift_JIS pairs, written as 0x00,0x00: 1 (first on line 1, at byte "
         "offset 0)\n"},
        {"varnhold: a lead byte held at the end of a block", VARNHOLD_EXE, VARNHOLD_BANNER,
         lead_at_block_end, "",
         "varnhold: invalid Shift_JIS pairs, written as 0x00,0x00: 1 (first on line 1, at byte "
         "offset " +
             std::to_string(STREAM_BLOCK - 2) + ")\n"},
        {"quendal: bad code and a held byte", QUENDAL_EXE, QUENDAL_BANNER,
         from_hex("41 0D 0A 0E 20 21 0F 0E 34"), from_hex("41 0D 0A 00 00"),
         "quendal: invalid JIS codes (a byte outside 0x21..0x7E), written as 00 00: 1 (first on "
         "line 2, at byte offset 4)\n"
         "quendal: the first byte of a JIS code, still held at the end of the input, was dropped "
         "(on line 2, at byte offset 8)\n"},
        {"quendal: a first byte held across a KANJI_OUT and LFs", QUENDAL_EXE, QUENDAL_BANNER,
         held_over_lfs, "",
         "quendal: invalid JIS codes (a byte outside 0x21..0x7E), written as 00 00: 1 (first on "
         "line 1, at byte offset 1)\n"},
        {"quendal: ISO-2022-JP text", QUENDAL_EXE, QUENDAL_BANNER, "A\x1B$B4A;z$N%F\x1B(B\r\n",
         "A\x1B$B4A;z$N%F\x1B(B\r\n",
         "quendal: the input looks like ISO-2022-JP (the 'JIS' text of mail and news, with ESC $ "
         "B and ESC ( B), not shift-coded JIS; convert it with iconv: iconv -f ISO-2022-JP-3 -t "
         "CP932 in.jis > out.txt\n"},
        {"quendal: three characters of ISO-2022-JP", QUENDAL_EXE, QUENDAL_BANNER,
         "A\x1B$B4A;z$N\x1B(B\r\n", "A\x1B$B4A;z$N\x1B(B\r\n", ""},
        {"quendal: Shift_JIS text", QUENDAL_EXE, QUENDAL_BANNER,
         from_hex("41 8A BF 8E 9A 82 CC 83 65 81 5B 0D 0A"),
         from_hex("41 8A BF 8E 9A 82 CC 83 65 81 5B 0D 0A"),
         "quendal: the input looks like Shift_JIS already, not shift-coded JIS: it holds no "
         "KANJI_IN (0x0E), and it was copied unchanged\n"},
        {"quendal: UTF-8 text", QUENDAL_EXE, QUENDAL_BANNER,
         from_hex("E6 BC A2 E5 AD 97 E3 81 AE E6 96 87 0D 0A"),
         from_hex("E6 BC A2 E5 AD 97 E3 81 AE E6 96 87 0D 0A"),
         "quendal: the input looks like UTF-8, not shift-coded JIS; convert it with iconv: iconv "
         "-f UTF-8 -t CP932 in.jis > out.txt\n"},
        {"pennick: UTF-8 text", PENNICK_EXE, nullptr,
         from_hex("E6 BC A2 E5 AD 97 E3 81 AE E6 96 87 0D 0A"),
         "\xE6\xBC\\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\x96\x87\r\n",
         "pennick: the input looks like UTF-8, not Shift_JIS; " +
             convert_first("UTF-8", "pennick", "in.txt", "sjis.txt", "out.esc") + "\n"},
        // EUC-JP of four bytes, which read as Shift_JIS too: no hint.
        {"pennick: four bytes of EUC-JP", PENNICK_EXE, nullptr, from_hex("B7 F0 C2 D4"),
         "\\xB7\xF0\xC2\\xD4", ""},
        // brisel on its own output names quendal.
        {"brisel: shift-coded JIS text", BRISEL_EXE, BRISEL_BANNER,
         from_hex("41 0E 34 41 3B 7A 24 4E 0F 42 0E 25 46 0F 0D 0A"),
         from_hex("41 0E 34 41 3B 7A 24 4E 0F 42 0E 25 46 0F 0D 0A"),
         "brisel: the input looks like shift-coded JIS already, not Shift_JIS: it holds JIS "
         "codes between KANJI_IN (0x0E) and KANJI_OUT (0x0F), and it was copied unchanged; "
         "quendal turns it back into Shift_JIS\n"
         "brisel: bytes 0x0E and 0x0F copied as they stand, which quendal takes for shift codes: "
         "4 (first on line 1, at byte offset 1)\n"},
        // EUC-JP text that reads as Shift_JIS too: half-width katakana and
        // pairs of lead bytes 0xE0..0xFC, none of 0x81..0x9F.
        {"quendal: EUC-JP text that is well-formed Shift_JIS", QUENDAL_EXE, QUENDAL_BANNER,
         EUC_JP_TEXT, EUC_JP_TEXT,
         "quendal: the input looks like EUC-JP, not shift-coded JIS; convert it with iconv: iconv "
         "-f EUC-JP-MS -t CP932 in.jis > out.txt\n"},
        {"quendal: EUC-JP text with a lead byte 0xFC", QUENDAL_EXE, QUENDAL_BANNER, EUC_JP_TEXT_FC,
         EUC_JP_TEXT_FC,
         "quendal: the input looks like EUC-JP, not shift-coded JIS; convert it with iconv: iconv "
         "-f EUC-JP-MS -t CP932 in.jis > out.txt\n"},
        {"pennick: EUC-JP text", PENNICK_EXE, nullptr, EUC_JP_TEXT,
         "", // not compared
         "pennick: the input looks like EUC-JP, not Shift_JIS; " +
             convert_first("EUC-JP-MS", "pennick", "in.txt", "sjis.txt", "out.esc") + "\n"},
        // pennick: the backslashes at which dellmoor will not give back the
        // text as pennick read it.
        {"pennick: a backslash before kana", PENNICK_EXE, nullptr, "C:\\\xBF\xCC\xC4\r\n",
         "C:\\\\xBF\\xCC\\xC4\r\n", BACKSLASHES_LOST + "1 (first on line 1, at byte offset 2)\n"},
        {"pennick: the trail byte 0x5C of a kanji before kana", PENNICK_EXE, nullptr,
         "ok\n\x95\x5C\xC3\xDE\xB0\xC0\r\n", "ok\r\n\x95\x5C\\xC3\\xDE\\xB0\\xC0\r\n",
         BACKSLASHES_LOST + "1 (first on line 2, at byte offset 4)\n"},
        {"pennick: a backslash before X", PENNICK_EXE, nullptr, "C:\\XTGOLD\r\n", "C:\\XTGOLD\r\n",
         DELLMOOR_STOPS + "(on line 1, at byte offset 2)\n" + BACKSLASHES_LOST +
             "1 (first on line 1, at byte offset 2)\n"},
        {"pennick: a path that stops dellmoor", PENNICK_EXE, nullptr,
         "C:\\DOS\\XCOPY.EXE A: B:\r\ncopied\r\nthe end\r\n",
         "C:\\DOS\\XCOPY.EXE A: B:\r\ncopied\r\nthe end\r\n",
         DELLMOOR_STOPS + "(on line 1, at byte offset 6)\n" + BACKSLASHES_LOST +
             "1 (first on line 1, at byte offset 6)\n"},
        // The lines are counted up to the first backslash lost; the line
        // of a later one that stops dellmoor is read from the file.
        {"pennick: a backslash lost, then one that stops dellmoor", PENNICK_EXE, nullptr,
         "C:\\\xBF\r\n" + repeat("a\r\n", 50000) + "C:\\XCOPY\r\n", "",
         DELLMOOR_STOPS + "(on line 50002, at byte offset 150008)\n" + BACKSLASHES_LOST +
             "2 (first on line 1, at byte offset 2)\n"},
        {"pennick: lower-case digits", PENNICK_EXE, nullptr, "\\x1b[0m\r\n", "\\x1b[0m\r\n",
         BACKSLASHES_LOST + "1 (first on line 1, at byte offset 0)\n"},
        {"pennick: an escape of kana in the input", PENNICK_EXE, nullptr, "\\xB1\r\n", "\\xB1\r\n",
         BACKSLASHES_LOST + "1 (first on line 1, at byte offset 0)\n"},
        {"pennick: two lost, pairs given back", PENNICK_EXE, nullptr,
         "\\\\\xB1 \\x41 \\xA0\r\n\\\xB2 \\\\\\\xB3 \x83\x5C\x83\x5C\r\n",
         "\\\\\\xB1 \\x41 \\xA0\r\n\\\\xB2 \\\\\\\\xB3 \x83\x5C\x83\x5C\r\n",
         BACKSLASHES_LOST + "2 (first on line 2, at byte offset 15)\n"},
        {"pennick: a backslash at the end", PENNICK_EXE, nullptr, "ok\r\nC:\\", "ok\r\nC:\\",
         BACKSLASHES_LOST + "1 (first on line 2, at byte offset 6)\n"},
        {"pennick: a trail byte 0x5C at a Ctrl-Z", PENNICK_EXE, nullptr, "\x95\x5C\x1A", "\x95\x5C",
         BACKSLASHES_LOST + "1 (first on line 1, at byte offset 1)\n"},
        {"pennick: an escape cut off", PENNICK_EXE, nullptr, "a\nb \\x4", "a\r\nb \\x4",
         BACKSLASHES_LOST + "1 (first on line 2, at byte offset 4)\n"},
        {"pennick: only up to dellmoor's syntax error", PENNICK_EXE, nullptr, "\\xZZ \\\xB1\r\n",
         "\\xZZ \\\\xB1\r\n",
         DELLMOOR_STOPS + "(on line 1, at byte offset 0)\n" + BACKSLASHES_LOST +
             "1 (first on line 1, at byte offset 0)\n"},
        {"dellmoor: a path read as an escape", DELLMOOR_EXE, nullptr, "see C:\\xtools\\bin\r\n",
         "see C:Syntax error detected by \\x??\r\n",
         "dellmoor: syntax error: a kana escape needs two hexadecimal digits after \\x (on line 1, "
         "at byte offset 6)\n",
         255},
        {"dellmoor: an escape cut off by the end", DELLMOOR_EXE, nullptr, "\\xB1\r\n\r\nok \\x4",
         "\xB1\r\n\r\nok ",
         "dellmoor: a kana escape cut off by the end of the input was dropped (on line 3, at byte "
         "offset 11)\n"},
        {"dellmoor: a backslash at the end", DELLMOOR_EXE, nullptr, "ok\r\n\\", "ok\r\n",
         "dellmoor: a backslash at the end of the input was dropped (on line 2, at byte offset "
         "4)\n"},
        {"dellmoor: bad escape on line 3", DELLMOOR_EXE, nullptr, "\\xB1\r\n\r\nok \\x4G",
         "\xB1\r\n\r\nok Syntax error detected by \\x??\r\n",
         "dellmoor: syntax error: a kana escape needs two hexadecimal digits after \\x (on line 3, "
         "at byte offset 11)\n",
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
// pennick counts the lines only in a pipe; from a file its report reads
// them from the file.
TEST(Reports, SameThroughAPipe) {
    const struct {
        const char* exe;
        std::string input;
        std::string report;
    } cases[] = {
        {BRISEL_EXE, from_hex("41 0D 0A 8A 0A"),
         "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 2, at byte offset "
         "3)\n"},
        {PENNICK_EXE, repeat("a\r\n", 30000) + "C:\\\xBF\r\n",
         BACKSLASHES_LOST + "1 (first on line 30001, at byte offset "
                            "90002)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const run_result file = run_program(c.exe, c.input);
        const std::string piped = shell_filter(
            "sh -c 'cat | " + std::string(c.exe) + " 2>&1 >/dev/null | tail -n 1'", c.input);
        EXPECT_EQ(piped, c.report);
        EXPECT_TRUE(file.err.ends_with(piped)) << file.err;
    }
}

// The offsets and lines of every report are the file's, also when the
// program is handed the file past its start: the bad pair and the Ctrl-Z
// count alike.
TEST(Reports, OffsetsOfTheFile) {
    const std::string input = "x\nab\x81 \r\ncd\x1A"
                              "ef";
    const run_result r = run_with_args(BRISEL_EXE, {}, input_kind::file, input, 2);
    EXPECT_EQ(hex_bytes{r.out}, hex_bytes{from_hex("61 62 0E 00 00 0F 0D 0A 63 64")});
    EXPECT_EQ(r.err,
              err_of(BRISEL_BANNER,
                     "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on line 2, "
                     "at byte offset 4)\n"
                     "brisel: the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10; "
                     "the 2 bytes after it were not read\n"));
    const std::string piped =
        shell_filter("sh -c '{ head -c 2 >/dev/null; " + std::string(BRISEL_EXE) +
                         "; } 2>&1 >/dev/null | tail -n 2'",
                     input);
    EXPECT_TRUE(r.err.ends_with(piped)) << piped;
}

// A lead byte held in one read and completed in a later one, with LFs
// between: the line is that of the lead byte, as in one write.
TEST(Reports, LineOfAPairAcrossReads) {
    const std::string varnhold = VARNHOLD_EXE;
    const std::string want = "varnhold: invalid Shift_JIS pairs, written as 0x00,0x00: 1 (first on "
                             "line 1, at byte offset 1)\n";
    EXPECT_EQ(shell_filter("{ (printf 'A\\201\\n\\n\\n'; sleep 0.2; printf '\\177\\n') | " +
                               varnhold + " 2>&1 >/dev/null | tail -n 1; }",
                           ""),
              want);
    EXPECT_EQ(shell_filter("{ printf 'A\\201\\n\\n\\n\\177\\n' | " + varnhold +
                               " 2>&1 >/dev/null | tail -n 1; }",
                           ""),
              want);
}

// Runs exe with its input from a file, standard output on a terminal,
// and standard error on the same terminal or, with err_to_file, on a file
// of its own; gives what the terminal shows, byte for byte (no
// translation), in the C locale.
std::string on_a_terminal(const char* exe, const std::string& input, bool err_to_file) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return "";
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    char in_name[] = "/tmp/report-tty-in-XXXXXX";
    const int in_fd = ::mkstemp(in_name);
    write_file(in_name, input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(in_name, O_RDONLY);
        const int err = err_to_file ? ::open("/dev/null", O_WRONLY) : slave;
        if (in < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(slave, 1);
        ::dup2(err, 2);
        ::close(master);
        char locale[] = "LC_ALL=C";
        char* const env[] = {locale, nullptr};
        ::execle(exe, exe, static_cast<char*>(nullptr), env);
        ::_exit(127);
    }
    ::close(slave);
    std::string got;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // EIO once the terminal is closed and read
        got.append(buf, static_cast<std::size_t>(n));
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    ::close(master);
    ::close(in_fd);
    ::unlink(in_name);
    return got;
}

// A report that would stand after output that does not end its line, on
// the same terminal, begins on a line of its own; after output that ends
// its line, or with standard error elsewhere, nothing is added.
TEST(Reports, BeginsALineOnTheTerminal) {
    const std::string banner = crlf(banner_sjis(BRISEL_BANNER));
    const std::string report = "brisel: invalid Shift_JIS pairs, written as 00 00: 1 (first on "
                               "line 1, at byte offset 1)\n";
    EXPECT_EQ(hex_bytes{on_a_terminal(BRISEL_EXE, "A\x81\x7F", false)},
              hex_bytes{banner + from_hex("41 0E 00 00") + "\n" + report});
    EXPECT_EQ(hex_bytes{on_a_terminal(BRISEL_EXE, "A\x81\x7F\r\n", false)},
              hex_bytes{banner + from_hex("41 0E 00 00 0F 0D 0A") + report});
    EXPECT_EQ(hex_bytes{on_a_terminal(BRISEL_EXE, "A\x81\x7F", true)},
              hex_bytes{from_hex("41 0E 00 00")});
    EXPECT_EQ(
        on_a_terminal(DELLMOOR_EXE, "ok \\x4", false),
        "ok \ndellmoor: a kana escape cut off by the end of the input was dropped (on line 1, "
        "at byte offset 3)\n");
    EXPECT_EQ(on_a_terminal(PENNICK_EXE, "ok", false), "ok");
    // One new line, before the first of several reports.
    EXPECT_EQ(hex_bytes{on_a_terminal(BRISEL_EXE, "A\x81\x7F\x1Axyz", false)},
              hex_bytes{banner + from_hex("41 0E 00 00") + "\n" + report +
                        "brisel: the input ended at a Ctrl-Z (0x1A) on line 1, at byte offset 3; "
                        "the 3 bytes after it were not read\n"});
    EXPECT_EQ(on_a_terminal(PENNICK_EXE, "ok\x1Axyz", false),
              "ok\npennick: the input ended at a Ctrl-Z (0x1A) on line 1, at byte offset 2; the 3 "
              "bytes after it were not read\n");
}

// Input typed at a terminal ends with a Ctrl-Z and the line end after it
// (a Windows console hands them over so): no data was left out, and
// nothing is said.
TEST(Reports, NoCtrlZReportForTypedInput) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    const std::string typed = "ab\x1A\r\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    char err_name[] = "/tmp/report-typed-err-XXXXXX";
    const int err_fd = ::mkstemp(err_name);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_out = ::open("/dev/null", O_WRONLY);
        if (null_out < 0) ::_exit(126);
        ::dup2(slave, 0);
        ::dup2(null_out, 1);
        ::dup2(err_fd, 2);
        ::close(master);
        ::execl(PENNICK_EXE, PENNICK_EXE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(read_file(err_name), "");
    ::close(master);
    ::close(slave);
    ::close(err_fd);
    ::unlink(err_name);
}

// A whole text in another code, converted by iconv, gives the hint that
// names that code as the first report, before the counts it explains.
TEST(Reports, HintsOnWholeTexts) {
    const std::string sjis = crlf(random_kanji_text(50000, 8, false));
    const std::string utf8 = shell_filter("iconv -f SHIFT_JIS -t UTF-8", sjis);
    const std::string euc = shell_filter("iconv -f SHIFT_JIS -t EUC-JP", sjis);
    const std::string iso = shell_filter("iconv -f SHIFT_JIS -t ISO-2022-JP", sjis);
    const std::string iso_text =
        "ISO-2022-JP (the 'JIS' text of mail and news, with ESC $ B and ESC ( B), ";
    auto for_quendal = [](const char* from) {
        return std::string("not shift-coded JIS; convert it with iconv: iconv -f ") + from +
               " -t CP932 in.jis > out.txt";
    };
    const struct {
        const char* exe;
        const std::string& input;
        std::string hint;
    } cases[] = {
        {BRISEL_EXE, utf8, UTF8_FOR_BRISEL.substr(0, UTF8_FOR_BRISEL.size() - 1)},
        {VARNHOLD_EXE, utf8, UTF8_FOR_VARNHOLD.substr(0, UTF8_FOR_VARNHOLD.size() - 1)},
        {PENNICK_EXE, utf8,
         "pennick: the input looks like UTF-8, not Shift_JIS; " +
             convert_first("UTF-8", "pennick", "in.txt", "sjis.txt", "out.esc")},
        {PENNICK_EXE, euc,
         "pennick: the input looks like EUC-JP, not Shift_JIS; " +
             convert_first("EUC-JP-MS", "pennick", "in.txt", "sjis.txt", "out.esc")},
        {BRISEL_EXE, euc,
         "brisel: the input looks like EUC-JP, not Shift_JIS; " +
             convert_first("EUC-JP-MS", "brisel", "in.txt", "sjis.txt", "out.jis")},
        {VARNHOLD_EXE, euc,
         "varnhold: the input looks like EUC-JP, not Shift_JIS; " +
             convert_first("EUC-JP-MS", "varnhold", "in.c", "sjis.c", "out.c")},
        {QUENDAL_EXE, utf8, "quendal: the input looks like UTF-8, " + for_quendal("UTF-8")},
        {QUENDAL_EXE, iso,
         "quendal: the input looks like " + iso_text + for_quendal("ISO-2022-JP-3")},
        {QUENDAL_EXE, sjis,
         "quendal: the input looks like Shift_JIS already, not shift-coded JIS: it holds no "
         "KANJI_IN (0x0E), and it was copied unchanged"},
        {QUENDAL_EXE, euc, "quendal: the input looks like EUC-JP, " + for_quendal("EUC-JP-MS")},
        {BRISEL_EXE, iso,
         "brisel: the input looks like " + iso_text + "not Shift_JIS; " +
             convert_first("ISO-2022-JP-3", "brisel", "in.txt", "sjis.txt", "out.jis")},
        {VARNHOLD_EXE, iso,
         "varnhold: the input looks like " + iso_text + "not Shift_JIS; " +
             convert_first("ISO-2022-JP-3", "varnhold", "in.c", "sjis.c", "out.c")},
        {PENNICK_EXE, iso,
         "pennick: the input looks like " + iso_text + "not Shift_JIS; " +
             convert_first("ISO-2022-JP-3", "pennick", "in.txt", "sjis.txt", "out.esc")},
        {BRISEL_EXE, run_program(BRISEL_EXE, sjis).out,
         "brisel: the input looks like shift-coded JIS already, not Shift_JIS: it holds JIS "
         "codes between KANJI_IN (0x0E) and KANJI_OUT (0x0F), and it was copied unchanged; "
         "quendal turns it back into Shift_JIS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const run_result from_file = run_with_args(c.exe, {"-q"}, input_kind::file, c.input);
        EXPECT_TRUE(from_file.err.starts_with(c.hint + "\n")) << from_file.err;
        // The same through a pipe, in the pipe's reads.
        const std::string piped = shell_filter(
            "sh -c 'cat | " + std::string(c.exe) + " -q 2>&1 >/dev/null | head -n 1'", c.input);
        EXPECT_EQ(piped, c.hint + "\n");
    }
}

// The Shift_JIS text (its half-width katakana escaped, so no single byte is
// above 0x7F) as varnhold's input is meant to be: a table of strings, each
// of its lines cut into pieces at characters, a piece with a double-byte
// character written as {"piece", 0}, one without as it stands; no line
// long enough for a chunk edge.
std::string string_table(const std::string& text) {
    std::string out;
    std::string piece;
    bool pairs = false;
    auto flush = [&] {
        if (piece.empty()) return;
        out += pairs ? "{\"" + piece + "\", 0},\r\n" : piece + "\r\n";
        piece.clear();
        pairs = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            flush();
        } else if (c == '"' || c == '\r') {
            continue;
        } else if (is_sjis_lead(c) && i + 1 < text.size()) {
            piece += text.substr(i++, 2);
            pairs = true;
        } else {
            piece += text[i];
        }
        if (piece.size() >= 400) flush();
    }
    flush();
    return out;
}

// Correct input of every kind, of every program: standard error holds the
// banner alone. Among them texts that are well-formed in other codes too:
// half-width katakana in pairs (EUC-JP), a kanji and a katakana that read
// as one UTF-8 character of two bytes, 7-bit text, an ESC $ B among bytes
// of 8 bits.
TEST(Reports, NoneOnCorrectInput) {
    std::vector<std::string> texts = {
        repeat("A \x8A\xBF\x82\xA0 \"\x82\xA0\" \xB1\r\n", 5000),
        random_sjis_text(100000, 3),
        random_kanji_text(100000, 4, true),
        repeat("\xB1\xB2\xB3\xB4 \xB6\xDE\r\n", 100),
        "\xC3\x81\xB1\r\n",
        "plain ASCII text\r\n",
        "an escape \x1B$B in Shift_JIS text \x8A\xBF\r\n",
        "",
    };
    const std::string here = __FILE__;
    for (const char* name : {"letter.txt", "messages.c"})
        texts.push_back(read_file(here.substr(0, here.rfind('/')) + "/../examples/" + name));
    for (const std::string& sjis : texts) {
        // A source for varnhold holds its half-width katakana as escapes,
        // and its double-byte characters in strings.
        const std::string escaped = run_program(PENNICK_EXE, sjis).out;
        // The text with each backslash doubled, so that dellmoor gives back
        // every one (random texts have backslashes before kana and x).
        std::string paired;
        for (char c : sjis)
            paired.append(c == '\\' ? 2 : 1, c);
        const struct {
            const char* exe;
            const char* banner;
            std::string input;
        } runs[] = {
            {BRISEL_EXE, BRISEL_BANNER, sjis},
            {VARNHOLD_EXE, VARNHOLD_BANNER, string_table(escaped)},
            {PENNICK_EXE, nullptr, paired},
            {QUENDAL_EXE, QUENDAL_BANNER, run_program(BRISEL_EXE, sjis).out},
            {DELLMOOR_EXE, nullptr, run_program(PENNICK_EXE, paired).out},
        };
        for (const auto& c : runs) {
            SCOPED_TRACE(std::string(c.exe) + " on " + to_hex(sjis.substr(0, 40)));
            const run_result r = run_program(c.exe, c.input);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, err_of(c.banner, ""));
        }
    }
}

// Backslashes that dellmoor gives back as they stand, after pennick: before
// a byte that is no x, X or kana, in pairs, and before an escape that
// dellmoor writes again as it is. pennick says nothing of them.
TEST(Reports, NoneOnBackslashesGivenBack) {
    const std::string texts[] = {
        "C:\\DOS\\FORMAT.COM \\\\server\\share \\\\\xB1\n",
        "\\x41 \\xA0 \\xE0 \\x00 \\n \\\\xB1 \\\\\\\\\xB1\n",
        "\x95\x5C\x8E\xA6 \x83\x5C\x83\x74\x83\x67\n\x83\x5C\n",
        "\\\x95\x5C\x8E\xA6 \\\n\\\n\\\r\\",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(to_hex(text));
        const run_result escaped = run_program(PENNICK_EXE, text + "\r\n");
        EXPECT_EQ(escaped.err, "");
        EXPECT_EQ(escaped.status, 0);
        const run_result back = run_program(DELLMOOR_EXE, escaped.out);
        EXPECT_EQ(hex_bytes{back.out}, hex_bytes{crlf(text) + "\r\n"});
    }
}

} // namespace
