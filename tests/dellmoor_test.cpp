#include "dellmoor.h"

#include "run_program.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// The message line as it stands in the output file: 29 bytes and CR LF.
const std::string MESSAGE = "Syntax error detected by \\x??\r\n";

TEST(Dellmoor, MessageIsTheExactText) {
    ASSERT_EQ(MESSAGE.size(), 29u + 2u);
    run_result r = run_program(DELLMOOR_EXE, "\\xG1");
    EXPECT_EQ(hex_bytes{r.out},
              hex_bytes{from_hex("53 79 6E 74 61 78 20 65 72 72 6F 72 20 64 65 74"
                                 "65 63 74 65 64 20 62 79 20 5C 78 3F 3F 0D 0A")});
    // The message goes to standard output; standard error tells where.
    EXPECT_EQ(r.err, "dellmoor: syntax error: a kana escape needs two hexadecimal digits after \\x "
                     "(on line 1, at byte offset 0)\n");
    EXPECT_EQ(r.status, 255);
}

// Input as the program receives it, output as it hands it over; the files
// on disk hold LF-only input and CR LF output.
TEST(Dellmoor, EdgeCases) {
    struct {
        const char* name;
        const char* in;
        const char* out; // before the message, if any
        bool syntax_error;
    } const table[] = {
        {"escape", "5C 78 42 31", "B1", false},
        {"upper-case X and lower-case digit", "5C 58 62 31", "B1", false},
        {"two escapes", "5C 78 62 36 5C 78 64 65", "B6 DE", false},
        {"lower edge", "5C 78 41 31", "A1", false},
        {"upper edge", "5C 78 44 46", "DF", false},
        {"below the range", "5C 78 41 30", "5C 78 41 30", false},
        {"above the range", "5C 78 45 30", "5C 78 45 30", false},
        {"value rewritten with upper-case digits", "5C 78 34 61", "5C 78 34 41", false},
        {"X and digits rewritten", "5C 58 66 66", "5C 78 46 46", false},
        {"ASCII value", "5C 78 34 31", "5C 78 34 31", false},
        {"no NUL for an escape", "5C 78 30 30", "5C 78 30 30", false},
        {"line end value stays an escape", "5C 78 30 61 0A", "5C 78 30 41 0A", false},
        {"other backslash", "5C 6E", "5C 6E", false},
        {"backslash before line end", "5C 0A 41", "5C 0A 41", false},
        {"two backslashes", "5C 5C", "5C 5C", false},
        {"doubled backslash opens nothing", "5C 5C 78 42 31", "5C 5C 78 42 31", false},
        {"backslashes pair from the left", "5C 5C 5C 78 42 31", "5C 5C B1", false},
        {"output of the escaper", "41 5C 78 42 31 42 0A", "41 B1 42 0A", false},
        {"kana bytes pass", "B1 A1 DF", "B1 A1 DF", false},
        {"ends after a backslash", "41 5C", "41", false},
        {"ends after x", "5C 78", "", false},
        {"ends after a digit", "5C 78 42", "", false},
        {"trail byte 0x5C before n", "95 5C 6E", "95 5C 6E", false},
        {"trail byte 0x5C opens an escape", "95 5C 78 42 31", "95 B1", false},
        {"trail byte 0x5C at end", "95 5C", "95", false},
        {"empty", "", "", false},
        {"first digit G", "5C 78 47 31", "", true},
        {"second digit Z, text before stays", "41 42 5C 78 5A", "41 42", true},
        {"second digit g", "5C 78 41 67", "", true},
        {"line end inside an escape", "5C 78 42 0A", "", true},
        {"line end after x", "41 0A 5C 78 0A", "41 0A", true},
        {"backslash inside an escape", "5C 78 5C", "", true},
        {"space inside an escape", "5C 58 20", "", true},
        {"byte above 0x7F is no digit", "5C 78 42 B1", "", true},
        {"rest of the input is not read", "5C 78 42 31 5C 78 2D 5C 78 42 31 41", "B1", true},
    };
    std::vector<program_case> cases;
    for (const auto& t : table) {
        std::string out = crlf(from_hex(t.out));
        if (t.syntax_error) out += MESSAGE;
        cases.push_back({t.name, from_hex(t.in), out, t.syntax_error ? 255 : 0});
    }
    check_program_cases(DELLMOOR_EXE, cases, "");
}

TEST(Dellmoor, DiskLevelCases) {
    const program_case cases[] = {
        {"CR LF line ends", from_hex("5C 78 42 31 0D 0A 41 0D 0A"), from_hex("B1 0D 0A 41 0D 0A")},
        {"LF becomes CR LF", from_hex("5C 78 42 31 0A"), from_hex("B1 0D 0A")},
        {"backslash before CR LF", from_hex("5C 0D 0A"), from_hex("5C 0D 0A")},
        {"lone CR after backslash", from_hex("5C 0D 41"), from_hex("5C 0D 41")},
        {"CR CR LF", from_hex("5C 78 42 31 0D 0D 0A"), from_hex("B1 0D 0D 0A")},
        {"CR LF after x", from_hex("41 0D 0A 5C 78 0D 0A 42"), from_hex("41 0D 0A") + MESSAGE, 255},
        {"CR LF after a digit", from_hex("5C 78 42 0D 0A"), MESSAGE, 255},
        {"lone CR after x", from_hex("5C 78 0D 41"), MESSAGE, 255},
        {"Ctrl-Z at end", from_hex("5C 78 42 31 0D 0A 1A"), from_hex("B1 0D 0A")},
        {"Ctrl-Z ends the input", from_hex("41 1A 5C 78 42 31"), from_hex("41")},
        {"Ctrl-Z after a backslash", from_hex("41 5C 1A 6E"), from_hex("41")},
        {"Ctrl-Z after x", from_hex("41 5C 78 1A 5A"), from_hex("41")},
        {"Ctrl-Z after a digit", from_hex("41 5C 78 42 1A 5A"), from_hex("41")},
        {"Ctrl-Z after the error is not reached", from_hex("5C 78 5A 1A"), MESSAGE, 255},
    };
    check_program_cases(DELLMOOR_EXE, cases, "");
}

// What the program must write for the input "A\x" (or "A\X") followed by
// the two bytes c1 c2 and "B", worked out with the C library's hexadecimal
// parsing. Under the default locale isxdigit knows the ASCII digits only.
program_case escape_case(char x, unsigned c1, unsigned c2) {
    const std::string input =
        std::string("A\\") + x + static_cast<char>(c1) + static_cast<char>(c2) + "B";
    program_case c{"", input, "A"};
    if (c1 == 0x1A) // the input ends after the x
        return c;
    if (!std::isxdigit(static_cast<int>(c1))) {
        c.output += MESSAGE;
        c.status = 255;
        return c;
    }
    if (c2 == 0x1A) // the input ends after the first digit
        return c;
    if (!std::isxdigit(static_cast<int>(c2))) {
        c.output += MESSAGE;
        c.status = 255;
        return c;
    }
    const char digits[] = {static_cast<char>(c1), static_cast<char>(c2), '\0'};
    const unsigned v = static_cast<unsigned>(std::strtoul(digits, nullptr, 16));
    if (v >= 0xA1 && v <= 0xDF) {
        c.output.push_back(static_cast<char>(v));
    } else {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02X", v);
        c.output += esc;
    }
    c.output += "B";
    return c;
}

// All 65536 byte pairs after \x and after \X, run in-process.
TEST(Dellmoor, EveryTwoByteEscape) {
    int decoded = 0;
    for (char x : {'x', 'X'}) {
        for (unsigned c1 = 0; c1 < 256; ++c1) {
            for (unsigned c2 = 0; c2 < 256; ++c2) {
                const program_case want = escape_case(x, c1, c2);
                const filter_result got =
                    run_filter(dellmoor_filter, want.input, cr_rule::before_lf);
                if (got.out != want.output || got.status != want.status) {
                    ADD_FAILURE() << "input " << to_hex(want.input) << ": got [" << to_hex(got.out)
                                  << "] status " << got.status << ", want [" << to_hex(want.output)
                                  << "] status " << want.status;
                    return;
                }
                decoded += want.status == 0 && c1 != 0x1A && c2 != 0x1A;
            }
        }
    }
    EXPECT_EQ(decoded, 2 * 22 * 22) << "the digits are 0..9, A..F and a..f";
}

// The same as whole processes: each byte value as the first digit after
// \x and as the second digit after \X.
TEST(Dellmoor, EveryByteInEachDigitPlace) {
    std::vector<program_case> cases;
    for (unsigned b = 0; b < 256; ++b) {
        for (program_case c : {escape_case('x', b, 'e'), escape_case('X', 'C', b)}) {
            c.name = to_hex(c.input);
            cases.push_back(std::move(c));
        }
    }
    check_program_cases(DELLMOOR_EXE, cases, "");
}

// The message follows output that has gone through several output blocks,
// and nothing after the faulty escape is written.
TEST(Dellmoor, SyntaxErrorAfterLargeOutput) {
    const std::string before = repeat("\\xB1\\xdf0123456789\\x41\\n\n", 20000);
    const std::string converted = repeat("\xB1\xDF"
                                         "0123456789\\x41\\n\n",
                                         20000);
    run_result r = run_program(DELLMOOR_EXE, before + "\\xB" + "\\xB1 more text\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(without_input_reports(r.err, "dellmoor"), "");
    EXPECT_TRUE(r.err.starts_with("dellmoor: syntax error: ")) << r.err;
    EXPECT_TRUE(r.out == crlf(converted) + MESSAGE)
        << r.out.size() << " bytes written, " << crlf(converted).size() + MESSAGE.size()
        << " wanted";
}

// Random text drawn mostly from the bytes that matter to the conversion:
// escapes of every value in both cases, backslashes with the byte after
// them, lone x's and X's, hex digits and other letters, line ends, CRs and
// kana bytes, with runs of plain bytes long enough for the bulk copies.
// Every backslash is followed by its byte, so no escape opens by chance;
// an odd seed puts one faulty escape somewhere, and the end may cut an
// escape off.
std::string random_escaped_text(std::size_t size, unsigned seed) {
    static const char plain[] = "xX0123456789abcdefABCDEFGgzZ \n\r\xB1\xA0\xDF\x95\x81";
    std::mt19937 rng(seed);
    std::string s;
    const std::size_t fault_at = seed % 2 ? rng() % (size / 2) : size;
    bool fault_done = false;
    while (s.size() < size) {
        if (!fault_done && s.size() >= fault_at) {
            static const char* const faults[] = {"\\xG1", "\\XA\n", "\\x\\", "\\x\r\n", "\\Xf-"};
            s += faults[rng() % 5];
            fault_done = true;
        }
        const unsigned k = rng() % 6;
        if (k == 0) {
            char esc[8];
            std::snprintf(esc, sizeof esc, rng() % 2 ? "\\x%02X" : "\\X%02x",
                          static_cast<unsigned>(rng() % 256));
            s += esc;
        } else if (k == 1) {
            // a backslash and a byte that is no x: another backslash, a line end, ...
            char next;
            do
                next = rng() % 2 ? plain[rng() % (sizeof plain - 1)] : static_cast<char>(rng());
            while (next == 'x' || next == 'X' || next == CTRL_Z);
            s += '\\';
            s += next;
        } else if (k == 2) {
            s += plain[rng() % (sizeof plain - 1)];
        } else {
            const unsigned n = rng() % 80;
            for (unsigned i = 0; i < n; ++i) {
                const char c = static_cast<char>(k == 3 ? rng() : 'a' + rng() % 26);
                s += c == '\\' || c == CTRL_Z ? 'q' : c;
            }
        }
    }
    static const char* const endings[] = {"", "\\", "\\x", "\\XA", "\\\\"};
    return s + endings[seed % 5];
}

TEST(Dellmoor, BulkLoopMatchesPlainLoop) {
    for_each_vector_level([&] {
        int faults = 0;
        for (unsigned seed = 1; seed <= 24; ++seed) {
            const filter_result want = expect_bulk_as_plain(
                dellmoor_filter, dellmoor_filter_bulk, random_escaped_text(3000 + seed * 500, seed),
                cr_rule::before_lf, "seed " + std::to_string(seed));
            faults += want.status == DELLMOOR_SYNTAX_ERROR;
        }
        EXPECT_EQ(faults, 12) << "each odd seed has one faulty escape";
        // Output longer than the output buffer, escapes across every boundary,
        // once to the end and once to a faulty escape.
        const std::string big = random_escaped_text(400000, 98);
        for (const std::string& input : {big, big + "\\x4" + big}) {
            const filter_result want = run_filter(dellmoor_filter, input, cr_rule::before_lf);
            const filter_result got = run_filter(dellmoor_filter_bulk, input, cr_rule::before_lf);
            EXPECT_TRUE(got.out == want.out);
            EXPECT_EQ(got.status, want.status);
        }
    });
}

// Each byte value in each digit place, the escape at every place of a block
// of 64, in text long enough to go through the bulk path.
TEST(Dellmoor, BulkLoopOnEveryByteInEachDigitPlace) {
    for_each_vector_level([&] {
        const std::string filler = repeat("ab\\n\n", 40);
        for (unsigned b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const std::string before = filler.substr(0, 64 + b % 64);
            for (const std::string& input :
                 {before + "\\x" + byte + "e" + filler, before + "\\XC" + byte + filler}) {
                const filter_result want = run_filter(dellmoor_filter, input, cr_rule::before_lf);
                const filter_result got =
                    run_filter(dellmoor_filter_bulk, input, cr_rule::before_lf);
                EXPECT_TRUE(got.out == want.out) << to_hex(input);
                EXPECT_EQ(got.status, want.status) << to_hex(input);
            }
        }
    });
}

// A run of one to four backslashes ending at every place of a window of 64,
// before each byte that a backslash takes: an escape, another backslash, a
// line end, a byte of text.
TEST(Dellmoor, BackslashRunsAtEveryPlaceOfAWindow) {
    const std::string afters[] = {"x41", "XdF", "x4",   "xG1",  "\\",  "\\x41",
                                  "a",   "\n",  "\r\n", "\x95", "\xB1"};
    for_each_vector_level([&] {
        const std::string filler = repeat("ab\\n\r\n", 40);
        for (unsigned place = 0; place < 64; ++place)
            for (unsigned run = 1; run <= 4; ++run)
                for (const std::string& after : afters) {
                    std::string input = filler.substr(0, 70 + place);
                    input.resize(input.size() + run, '\\');
                    input += after + filler;
                    const filter_result want =
                        run_filter(dellmoor_filter, input, cr_rule::before_lf);
                    const filter_result got =
                        run_filter(dellmoor_filter_bulk, input, cr_rule::before_lf);
                    ASSERT_TRUE(got.out == want.out) << to_hex(input);
                    ASSERT_EQ(got.status, want.status) << to_hex(input);
                }
    });
}

} // namespace
