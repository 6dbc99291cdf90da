// Every command a hint suggests, run as the hint writes it on the text that
// gave the hint, keeps every character: in a folder of its own, the input
// file under the name the command uses, the command by the shell with the
// programs on the PATH. What it made is read back (brisel's and pennick's
// output turned back, quendal's as it is) and compared, character for
// character, with the text the input was made from, by Python's codecs: an
// oracle other than the iconv the commands use.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A Japanese text with the characters that MS-DOS and Windows text has and
// SHIFT_JIS has not (① ～ － ∥ 髙, in the forms Windows gives them),
// half-width katakana, and kana and kanji of both levels.
const char* const TEXT = "会議は①午後～です。－∥髙橋さんへ\r\n"
                         "ｶﾀｶﾅのﾌｧｲﾙ名と、漢字の文章。\r\n"
                         "3行目です\r\n";

// The same in the forms of JIS (〜 − ‖), without 髙, which the EUC-JP of
// Unix does not have, and for ISO-2022-JP, which has only JIS X 0208,
// without ① either.
const char* const EUC_TEXT = "会議は①午後〜です。−‖高橋さんへ\r\n"
                             "ｶﾀｶﾅのﾌｧｲﾙ名と、漢字の文章。\r\n"
                             "3行目です\r\n";
const char* const ISO_TEXT = "会議は午後〜です。−‖高橋さんへ\r\n"
                             "ｶﾀｶﾅのﾌｧｲﾙ名と、漢字の文章。\r\n"
                             "3行目です\r\n";

// Python: standard input, taken as UTF-8, in codec (or back with decode).
std::string python_codec(const std::string& bytes, const char* from, const char* to) {
    return shell_filter(std::string("python3 -c \"import sys; sys.stdout.buffer.write("
                                    "sys.stdin.buffer.read().decode('") +
                            from + "').encode('" + to + "'))\"",
                        bytes);
}

// The Unicode forms that JIS and Microsoft give one character, made one
// (as UTF-8): the wave dash, the double vertical line, the minus sign.
std::string one_form(std::string utf8) {
    const struct {
        const char* jis;
        const char* ms;
    } forms[] = {{"\u301C", "\uFF5E"}, {"\u2016", "\u2225"}, {"\u2212", "\uFF0D"}};
    for (const auto& f : forms)
        for (std::size_t at; (at = utf8.find(f.jis)) != std::string::npos;)
            utf8.replace(at, std::string(f.jis).size(), f.ms);
    return utf8;
}

// The Shift_JIS that brisel's output stands for, by the arithmetic of its
// codes for every row it writes (lead bytes 0xF0..0xFC give rows past
// 0x7E, which quendal does not take).
std::string sjis_of_shift_coded(const std::string& jis) {
    std::string out;
    bool run = false;
    for (std::size_t i = 0; i < jis.size(); ++i) {
        const auto c = static_cast<unsigned char>(jis[i]);
        if (c == 0x0E || c == 0x0F) {
            run = c == 0x0E;
        } else if (!run) {
            out += jis[i];
        } else if (i + 1 < jis.size()) {
            const unsigned j1 = c;
            const auto j2 = static_cast<unsigned char>(jis[++i]);
            const unsigned lead = (j1 - 1) / 2 + (j1 <= 0x5E ? 0x71 : 0xB1);
            const unsigned trail = (j1 & 1) != 0 ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
            out += static_cast<char>(lead);
            out += static_cast<char>(trail);
        }
    }
    return out;
}

// The command of a hint: what follows "with iconv...: ".
std::string command_of(const std::string& hint) {
    const std::size_t at = hint.find("with iconv");
    if (at == std::string::npos) return "";
    const std::size_t colon = hint.find(": ", at);
    if (colon == std::string::npos) return "";
    std::string cmd = hint.substr(colon + 2);
    if (!cmd.empty() && cmd.back() == '\n') cmd.pop_back();
    return cmd;
}

// The name of the input file the command reads: the word after "iconv -f
// CODE -t CP932", or after "tail -c +4".
std::string input_of(const std::string& cmd) {
    const std::string tail = "tail -c +4 ";
    std::size_t at = cmd.starts_with(tail) ? tail.size() : cmd.find("-t CP932 ");
    if (at == std::string::npos) return "";
    if (!cmd.starts_with(tail)) at += 9;
    return cmd.substr(at, cmd.find(' ', at) - at);
}

struct program {
    const char* name;
    const char* exe;
    // How its output gives back the Shift_JIS text the conversion made.
    std::string (*back)(const std::string& out);
};

std::string as_it_is(const std::string& out) {
    return out;
}
std::string through_dellmoor(const std::string& out) {
    return run_program(DELLMOOR_EXE, out).out;
}

TEST(HintCommands, KeepEveryCharacter) {
    const std::string utf8 = TEXT;
    const std::string euc_utf8 = EUC_TEXT;
    const std::string iso_utf8 = ISO_TEXT;
    const struct {
        const char* name;
        std::string input;
        std::string want; // as UTF-8
    } texts[] = {
        {"UTF-8", utf8, utf8},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, utf8},
        // The half-width katakana in ESC ( I.
        {"ISO-2022-JP", python_codec(iso_utf8, "utf-8", "iso2022_jp_ext"), iso_utf8},
        // The half-width katakana after 0x8E, ① in row 13.
        {"EUC-JP", python_codec(euc_utf8, "utf-8", "euc_jis_2004"), euc_utf8},
    };
    const program programs[] = {
        {"brisel", BRISEL_EXE, sjis_of_shift_coded},
        {"varnhold", VARNHOLD_EXE, nullptr},
        {"pennick", PENNICK_EXE, through_dellmoor},
        {"quendal", QUENDAL_EXE, as_it_is},
    };
    const std::string exe = BRISEL_EXE;
    const std::string bin = exe.substr(0, exe.rfind('/'));
    ASSERT_NE(texts[2].input.find("\x1B(I"), std::string::npos);
    ASSERT_NE(texts[3].input.find("\x8E\xB6"), std::string::npos);
    for (const auto& t : texts) {
        for (const program& p : programs) {
            SCOPED_TRACE(std::string(p.name) + " on " + t.name);
            const run_result r = run_with_args(p.exe, {"-q"}, input_kind::file, t.input);
            const std::string hint = r.err.substr(0, r.err.find('\n') + 1);
            const std::string cmd = command_of(hint);
            ASSERT_FALSE(cmd.empty()) << r.err;
            char dir[] = "/tmp/hint-commands-XXXXXX";
            ASSERT_NE(::mkdtemp(dir), nullptr);
            const std::string in = input_of(cmd);
            ASSERT_FALSE(in.empty()) << cmd;
            write_file(std::string(dir) + "/" + in, t.input);
            const std::string run =
                "cd " + std::string(dir) + " && PATH=" + bin + ":$PATH; " + cmd + " && echo ok";
            EXPECT_EQ(shell_filter("sh -c '" + run + "'", ""), "ok\n") << cmd;
            // The file the program read, and what it wrote.
            const std::size_t lt = cmd.rfind(" < ");
            const std::size_t gt = cmd.rfind(" > ");
            const std::string sjis_name =
                lt != std::string::npos ? cmd.substr(lt + 3, gt - lt - 3) : cmd.substr(gt + 3);
            const std::string sjis = read_file(std::string(dir) + "/" + sjis_name);
            const std::string out = read_file(std::string(dir) + "/" + cmd.substr(gt + 3));
            EXPECT_EQ(one_form(python_codec(sjis, "cp932", "utf-8")), one_form(t.want));
            if (p.back != nullptr) {
                EXPECT_TRUE(p.back(out) == sjis) << "the output does not give back " << sjis_name;
            } else {
                EXPECT_EQ(out, run_program(p.exe, sjis).out);
            }
            // Shift_JIS now: no hint, but quendal's that it is Shift_JIS.
            const std::string again = run_with_args(p.exe, {"-q"}, input_kind::file, sjis).err;
            if (p.exe == std::string(QUENDAL_EXE))
                EXPECT_TRUE(again.starts_with("quendal: the input looks like Shift_JIS already"));
            else
                EXPECT_EQ(again.find("looks like"), std::string::npos) << again;
            EXPECT_EQ(std::system(("rm -rf " + std::string(dir)).c_str()), 0);
        }
    }
}

// SHIFT_JIS, which the hints named before, loses those characters: iconv
// stops at the first, and only its own message says so.
TEST(HintCommands, ShiftJisWouldLoseThem) {
    EXPECT_EQ(
        shell_filter("sh -c 'iconv -f UTF-8 -t SHIFT_JIS >/dev/null 2>&1 || echo failed'", TEXT),
        "failed\n");
}

} // namespace
