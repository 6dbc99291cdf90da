// The command line of every program, run as whole processes.
//
// --help and --version write their text on standard output and end with
// status 0; every other argument is refused on standard error with status
// 2. Neither reads standard input: it is a pipe that holds bytes and whose
// writing end stays open, so a program that read it would wait for ever
// (the test kills it after a time limit and fails); the bytes are still in
// the pipe afterwards.
#include "banners.h"
#include "byte_vectors.h"
#include "command_line.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct program {
    const char* name;
    const char* exe;
    const char* input;  // the input file of its usage form
    const char* output; // the output file of its usage form
};

const program PROGRAMS[] = {
    {"brisel", BRISEL_EXE, "in.txt", "out.jis"},     {"quendal", QUENDAL_EXE, "in.jis", "out.txt"},
    {"varnhold", VARNHOLD_EXE, "in.c", "out.c"},     {"pennick", PENNICK_EXE, "in.txt", "out.esc"},
    {"dellmoor", DELLMOOR_EXE, "in.esc", "out.txt"},
};

const std::string WAITING = "bytes the program must not read\n";

TEST(CommandLine, HelpOnStandardOutput) {
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run_result r = run_with_args(p.exe, {"--help"}, input_kind::open_pipe, WAITING);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, ""); // no banner
        EXPECT_EQ(r.left_in_pipe, WAITING);
        const std::string name = p.name;
        EXPECT_TRUE(r.out.starts_with("Usage: " + name + " [-q] [--strict] < " + p.input + " > " +
                                      p.output + "\n"))
            << r.out;
        EXPECT_TRUE(r.out.ends_with("\nManual: man 1 " + name + "\n")) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        // Plain ASCII, LF line ends, lines that fit a terminal.
        std::size_t line = 0;
        for (const char c : r.out) {
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c);
            line = c == '\n' ? 0 : line + 1;
            EXPECT_LE(line, 79U);
        }
    }
}

TEST(CommandLine, HelpTextOfBrisel) {
    const run_result r = run_with_args(BRISEL_EXE, {"--help"}, input_kind::open_pipe, WAITING);
    EXPECT_EQ(r.out, "Usage: brisel [-q] [--strict] < in.txt > out.jis\n"
                     "Convert Shift_JIS text to shift-coded JIS text.\n"
                     "\n"
                     "It reads standard input to its end and writes standard output; the files\n"
                     "are named with the shell's < and >, not as operands. Both are MS-DOS\n"
                     "text: CR LF line ends, and a Ctrl-Z (0x1A) ends the input. At a terminal,\n"
                     "type Ctrl-D on a line of its own to end the input.\n"
                     "\n"
                     "quendal turns it back: quendal < out.jis > back.txt gives in.txt again,\n"
                     "with CR LF line ends and no Ctrl-Z at the end, unless something is "
                     "reported.\n"
                     "\n"
                     "  -q, --quiet    write no banner (reports of unexpected input stay)\n"
                     "      --strict   exit with status 3, not 0, after a report of unexpected\n"
                     "                 input (the output is the same)\n"
                     "      --help     show this text and exit\n"
                     "      --version  show the name and version and exit\n"
                     "\n"
                     "Manual: man 1 brisel\n");
}

// Each program that undoes another gives the round trip's condition, as
// the program it undoes does.
TEST(CommandLine, HelpGivesTheRoundTripsCondition) {
    const struct {
        const char* exe;
        const char* text;
    } cases[] = {
        {BRISEL_EXE, "quendal turns it back: quendal < out.jis > back.txt gives in.txt again,\n"
                     "with CR LF line ends and no Ctrl-Z at the end, unless something is "
                     "reported.\n"},
        {QUENDAL_EXE, "It undoes brisel: after brisel < a.txt > in.jis, out.txt is a.txt again,\n"
                      "with CR LF line ends and no Ctrl-Z at the end, if brisel reported "
                      "nothing.\n"},
        {PENNICK_EXE, "dellmoor turns it back: dellmoor < out.esc > back.txt gives in.txt "
                      "again,\nwith CR LF line ends and no Ctrl-Z at the end, unless something "
                      "is reported.\n"},
        {DELLMOOR_EXE, "It undoes pennick: after pennick < a.txt > in.esc, out.txt is a.txt "
                       "again,\nwith CR LF line ends and no Ctrl-Z at the end, if pennick "
                       "reported nothing.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const run_result r = run_with_args(c.exe, {"--help"}, input_kind::open_pipe, WAITING);
        EXPECT_NE(r.out.find(std::string("\n\n") + c.text + "\n"), std::string::npos) << r.out;
    }
}

// A program without a banner says that --quiet changes nothing for it.
TEST(CommandLine, HelpOfAProgramWithoutBanner) {
    for (const char* exe : {PENNICK_EXE, DELLMOOR_EXE}) {
        SCOPED_TRACE(exe);
        const run_result r = run_with_args(exe, {"--help"}, input_kind::open_pipe, WAITING);
        EXPECT_NE(r.out.find("\n  -q, --quiet    changes nothing: this program writes no banner\n"),
                  std::string::npos)
            << r.out;
    }
}

TEST(CommandLine, VersionOnStandardOutput) {
    ::unsetenv(VECTOR_LEVEL_VARIABLE);
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run_result r = run_with_args(p.exe, {"--version"}, input_kind::open_pipe, WAITING);
        EXPECT_EQ(r.status, 0);
        // The level in use: the widest, unless the environment asks for
        // another (vector_level_env_test); under valgrind, whose processor
        // has no AVX-512, a narrower one.
        const std::string first = std::string(p.name) + " (sjis-filters) " FILTERS_VERSION "\n";
        const char* v = std::getenv("FILTER_TEST_VALGRIND");
        if (v != nullptr && std::string(v) == "1") {
            EXPECT_TRUE(r.out.starts_with(first + "vector level: ")) << r.out;
        } else {
            EXPECT_EQ(r.out,
                      first + "vector level: " + vector_level_name(active_vector_level()) + "\n");
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.left_in_pipe, WAITING);
    }
}

// Each refused command line and the message that follows "prog: ". In
// the message, P stands for the program's name, I and O for the input and
// output files of its usage form.
struct refusal {
    std::vector<const char*> args;
    const char* message;
};

const refusal REFUSALS[] = {
    {{"f.txt"}, "unexpected operand 'f.txt'; try: P < f.txt > O"},
    {{"a.txt", "b.txt"}, "unexpected operand 'a.txt'; try: P < a.txt > O"},
    {{"dir/my file's.txt"},
     "unexpected operand 'dir/my file's.txt'; try: P < 'dir/my file'\\''s.txt' > O"},
    {{"-"}, "unexpected operand '-'; try: P < I > O"},
    {{""}, "unexpected operand ''; try: P < I > O"},
    {{"a\tb"}, "unexpected operand 'a?b'; try: P < I > O"},
    {{"--", "--help"}, "unexpected operand '--help'; try: P < --help > O"},
    {{"--", "-q"}, "unexpected operand '-q'; try: P < -q > O"},
    {{"-q", "--", "--", "x"}, "unexpected operand '--'; try: P < -- > O"},
    {{"--strict", "-q", "x.txt"}, "unexpected operand 'x.txt'; try: P < x.txt > O"},
    {{"x", "--help"}, "unexpected operand 'x'; try: P < x > O"},
    {{"-x"}, "unknown option '-x'"},
    {{"-h"}, "unknown option '-h'"},
    {{"-qq"}, "unknown option '-qq'"},
    {{"-Q"}, "unknown option '-Q'"},
    {{"/?"}, "unexpected operand '/?'; try: P < '/?' > O"},
    {{"--bogus"}, "unknown option '--bogus'"},
    {{"--quiet=yes"}, "unknown option '--quiet=yes'"},
    {{"--strict", "--Strict"}, "unknown option '--Strict'"},
    {{"--help=all"}, "unknown option '--help=all'"},
    {{"--help", "f.txt"}, "--help takes no other arguments"},
    {{"-q", "--help"}, "--help takes no other arguments"},
    {{"--version", "--help"}, "--version takes no other arguments"},
    {{"--strict", "--version"}, "--version takes no other arguments"},
};

std::string expand(std::string_view message, const program& p) {
    std::string s;
    for (const char c : message) {
        switch (c) {
        case 'P': s += p.name; break;
        case 'I': s += p.input; break;
        case 'O': s += p.output; break;
        default: s += c;
        }
    }
    return s;
}

TEST(CommandLine, ArgumentsAreRefused) {
    for (const program& p : PROGRAMS) {
        for (const refusal& c : REFUSALS) {
            std::string shown;
            for (const char* a : c.args)
                shown += std::string(" '") + a + "'";
            SCOPED_TRACE(p.name + shown);
            const run_result r = run_with_args(p.exe, c.args, input_kind::open_pipe, WAITING);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string(p.name) + ": " + expand(c.message, p) + "\nTry '" +
                                 p.name + " --help' for more information.\n");
            EXPECT_EQ(r.left_in_pipe, WAITING);
        }
    }
}

// How each system's users write the options. Here, as on every POSIX
// system, options are lower case and "/?" is a file name; on Windows "/?"
// asks for the help too; on DOS the words are also taken in capitals.
TEST(CommandLine, ArgumentsInTheWaysOfEachSystem) {
    using k = argument_kind;
    constexpr usage_conventions posix{"", "", "", '\'', false, false};
    constexpr usage_conventions windows{"", "", "", '"', true, false};
    constexpr usage_conventions dos{"", "", "", '"', true, true};
    struct row {
        const char* arg;
        k on_posix, on_windows, on_dos;
    };
    const row rows[] = {
        {"-q", k::quiet, k::quiet, k::quiet},
        {"--quiet", k::quiet, k::quiet, k::quiet},
        {"--strict", k::strict, k::strict, k::strict},
        {"--help", k::help, k::help, k::help},
        {"--version", k::version, k::version, k::version},
        {"--", k::end_of_options, k::end_of_options, k::end_of_options},
        {"/?", k::operand, k::help, k::help},
        {"-Q", k::unknown_option, k::unknown_option, k::quiet},
        {"--QUIET", k::unknown_option, k::unknown_option, k::quiet},
        {"--Quiet", k::unknown_option, k::unknown_option, k::quiet},
        {"--STRICT", k::unknown_option, k::unknown_option, k::strict},
        {"--HELP", k::unknown_option, k::unknown_option, k::help},
        {"--Version", k::unknown_option, k::unknown_option, k::version},
        {"/h", k::operand, k::operand, k::operand},
        {"/?x", k::operand, k::operand, k::operand},
        {"/", k::operand, k::operand, k::operand},
        {"-?", k::unknown_option, k::unknown_option, k::unknown_option},
        {"--help=all", k::unknown_option, k::unknown_option, k::unknown_option},
        {"--HELPS", k::unknown_option, k::unknown_option, k::unknown_option},
        {"--hel", k::unknown_option, k::unknown_option, k::unknown_option},
        {"-qq", k::unknown_option, k::unknown_option, k::unknown_option},
        {"--q", k::unknown_option, k::unknown_option, k::unknown_option},
        // Only ASCII letters have capitals: 0xC8 is no 'h' on any system.
        {"--\xC8\x45LP", k::unknown_option, k::unknown_option, k::unknown_option},
        {"-", k::operand, k::operand, k::operand},
        {"", k::operand, k::operand, k::operand},
        {"F.TXT", k::operand, k::operand, k::operand},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.arg);
        EXPECT_EQ(classify_argument(r.arg, posix), r.on_posix);
        EXPECT_EQ(classify_argument(r.arg, windows), r.on_windows);
        EXPECT_EQ(classify_argument(r.arg, dos), r.on_dos);
    }
    // This build is a POSIX one.
    EXPECT_FALSE(sys_usage_conventions().slash_help);
    EXPECT_FALSE(sys_usage_conventions().options_any_case);
}

// A long operand is shown cut off, and the suggestion falls back on the
// usage form's own file name.
TEST(CommandLine, LongOperandIsCutOff) {
    const std::string arg(5000, 'a');
    const run_result r = run_with_args(BRISEL_EXE, {arg.c_str()}, input_kind::open_pipe, WAITING);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brisel: unexpected operand '" + std::string(200, 'a') +
                         "...'; try: brisel < in.txt > out.jis\n"
                         "Try 'brisel --help' for more information.\n");
}

// "--" ends the options; with nothing after it the program runs as with
// no arguments.
TEST(CommandLine, EndOfOptionsAloneRuns) {
    const std::string input = from_hex("41 8A BF 0D 0A 42 B1 0D 0A");
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run_result plain = run_program(p.exe, input);
        const run_result r = run_with_args(p.exe, {"--"}, input_kind::file, input);
        EXPECT_EQ(hex_bytes{r.out}, hex_bytes{plain.out});
        EXPECT_EQ(hex_bytes{r.err}, hex_bytes{plain.err});
        EXPECT_EQ(r.status, plain.status);
    }
}

// --quiet and --strict, alone and together, in any order, with "--" after
// them, on input that the program reports and on input that it does not:
// standard output is the same bytes as without options; --quiet leaves
// out the banner and nothing else; --strict changes the status 0 after a
// report to 3, and no other status.
struct option_input {
    const char* name;
    std::string input;
    bool reported; // the program says something about it on standard error
};

struct program_inputs {
    const char* exe;
    const char* banner; // null for none
    std::vector<option_input> inputs;
};

std::vector<program_inputs> option_cases() {
    const std::string good = from_hex("41 8A BF 0D 0A 42 B1 22 82 A0 22 0D 0A");
    const std::string bad_pair = from_hex("41 8A 0A 42 0D 0A 88 7F");
    // A Ctrl-Z with data after it, in a regular file: every program reports it.
    const std::string ctrl_z = from_hex("41 0D 0A 1A 42 43 0D 0A");
    return {
        {BRISEL_EXE,
         BRISEL_BANNER,
         {{"good", good, false},
          {"bad pairs", bad_pair, true},
          {"Ctrl-Z", ctrl_z, true},
          {"empty", "", false}}},
        {QUENDAL_EXE,
         QUENDAL_BANNER,
         {{"good", from_hex("41 0E 34 41 0F 0D 0A"), false},
          {"bad code", from_hex("41 0E 20 21 0F 0D 0A"), true},
          {"Ctrl-Z", ctrl_z, true}}},
        {VARNHOLD_EXE,
         VARNHOLD_BANNER,
         {{"good", from_hex("41 8A BF 0D 0A 42 22 82 A0 22 0D 0A"), false},
          {"half-width katakana", good, true},
          {"bad pairs", bad_pair, true},
          {"Ctrl-Z", ctrl_z, true}}},
        {PENNICK_EXE,
         nullptr,
         {{"good", good, false},
          {"Ctrl-Z", ctrl_z, true},
          {"good backslashes", "C:\\DOS \x95\x5C\\\xB1\r\n", false},
          {"a backslash before kana", "C:\\\xBF\xCC\xC4\r\n", true}}},
        {DELLMOOR_EXE,
         nullptr,
         {{"good", "A\\xB1\\x41 \\\r\n", false},
          {"Ctrl-Z", ctrl_z, true},
          {"syntax error", "A\\xB1 \\xZZ\r\n", true}}},
    };
}

const std::vector<std::vector<const char*>> OPTION_SETS = {
    {"-q"},
    {"--quiet"},
    {"--strict"},
    {"-q", "--strict"},
    {"--strict", "-q"},
    {"--strict", "--quiet", "--"},
    {"-q", "-q", "--strict", "--strict"},
    {"--"},
};

bool has(const std::vector<const char*>& args, std::string_view a, std::string_view b = {}) {
    for (const char* arg : args)
        if (arg == a || (!b.empty() && arg == b)) return true;
    return false;
}

TEST(CommandLine, QuietAndStrict) {
    for (const program_inputs& p : option_cases()) {
        const std::string banner = p.banner != nullptr ? crlf(banner_sjis(p.banner)) : "";
        for (const option_input& in : p.inputs) {
            SCOPED_TRACE(std::string(p.exe) + " on " + in.name);
            const run_result plain = run_with_args(p.exe, {}, input_kind::file, in.input);
            ASSERT_TRUE(plain.err.starts_with(banner));
            // The input is one that the program reports, or one it does not.
            ASSERT_EQ(plain.err.size() > banner.size(), in.reported) << plain.err;
            const std::string reports = plain.err.substr(banner.size());
            for (const auto& args : OPTION_SETS) {
                std::string shown;
                for (const char* a : args)
                    shown += std::string(" ") + a;
                SCOPED_TRACE("options" + shown);
                const run_result r = run_with_args(p.exe, args, input_kind::file, in.input);
                EXPECT_EQ(hex_bytes{r.out}, hex_bytes{plain.out});
                EXPECT_EQ(hex_bytes{r.err},
                          hex_bytes{has(args, "-q", "--quiet") ? reports : plain.err});
                const bool strict = has(args, "--strict");
                EXPECT_EQ(r.status, strict && in.reported && plain.status == 0 ? 3 : plain.status);
            }
        }
    }
}

// Options in front of a pipe: the same as in front of a file.
TEST(CommandLine, QuietAndStrictOnAPipe) {
    const std::string input = from_hex("41 8A 0A 42 0D 0A");
    const run_result plain = run_with_args(BRISEL_EXE, {}, input_kind::pipe, input);
    const run_result r = run_with_args(BRISEL_EXE, {"--strict", "-q"}, input_kind::pipe, input);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(hex_bytes{r.out}, hex_bytes{plain.out});
    EXPECT_TRUE(plain.err.ends_with(r.err));
    EXPECT_TRUE(r.err.starts_with("brisel: ")) << r.err;
}

// The exit status of a run on a bad input from a pipe, with standard
// output on out_path, and standard error closed when close_err is set
// (otherwise /dev/null).
int status_of(const char* exe, std::vector<const char*> args, const char* out_path,
              bool close_err) {
    const std::string input = from_hex("41 8A 0A 42 0D 0A");
    int fds[2];
    if (::pipe(fds) != 0 ||
        ::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return -1;
    ::close(fds[1]);
    program_launch launch;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out_fd = ::open(out_path, O_WRONLY);
        if (out_fd < 0) ::_exit(126);
        ::dup2(fds[0], 0);
        ::dup2(out_fd, 1);
        if (close_err)
            ::close(2);
        else
            ::dup2(::open("/dev/null", O_WRONLY), 2);
        launch.exec(exe, args);
    }
    ::close(fds[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    launch.check();
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// A failed write keeps its status 1 under --strict; a report that could not
// be written, standard error being closed, still gives the strict status.
TEST(CommandLine, StrictKeepsFailures) {
    EXPECT_EQ(status_of(BRISEL_EXE, {"--strict"}, "/dev/full", false), 1);
    EXPECT_EQ(status_of(BRISEL_EXE, {"--strict"}, "/dev/null", true), 3);
    EXPECT_EQ(status_of(BRISEL_EXE, {}, "/dev/null", true), 0);
}

TEST(CommandLine, HelpToAFullDiskFails) {
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        program_launch launch;
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int full = ::open("/dev/full", O_WRONLY);
            const int null = ::open("/dev/null", O_RDONLY);
            if (full < 0 || null < 0) ::_exit(126);
            ::dup2(null, 0);
            ::dup2(full, 1);
            ::close(2); // the report has nowhere to go; the status still tells
            const char* args[] = {"--help"};
            launch.exec(p.exe, args);
        }
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        launch.check();
        ASSERT_TRUE(WIFEXITED(ws));
        EXPECT_EQ(WEXITSTATUS(ws), 1);
    }
}

} // namespace
