// The command line of every program, run as whole processes.
//
// --help and --version write their text on standard output and end with
// status 0; every other argument is refused on standard error with status
// 2. Neither reads standard input: it is a pipe that holds bytes and whose
// writing end stays open, so a program that read it would wait for ever
// (the test kills it after a time limit and fails); the bytes are still in
// the pipe afterwards.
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
        EXPECT_TRUE(r.out.starts_with("Usage: " + name + " < " + p.input + " > " + p.output + "\n"))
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
    EXPECT_EQ(r.out, "Usage: brisel < in.txt > out.jis\n"
                     "Convert Shift_JIS text to shift-coded JIS text.\n"
                     "\n"
                     "It reads standard input to its end and writes standard output; the files\n"
                     "are named with the shell's < and >, not as operands. Both are MS-DOS\n"
                     "text: CR LF line ends, and a Ctrl-Z (0x1A) ends the input. At a terminal,\n"
                     "type Ctrl-D on a line of its own to end the input.\n"
                     "\n"
                     "quendal turns it back: quendal < out.jis > back.txt gives in.txt again.\n"
                     "\n"
                     "  --help     show this text and exit\n"
                     "  --version  show the name and version and exit\n"
                     "\n"
                     "Manual: man 1 brisel\n");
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
    {{"f.txt"},
     "unexpected operand 'f.txt': P reads standard input and takes no operands; "
     "try: P < f.txt > O"},
    {{"a.txt", "b.txt"},
     "unexpected operand 'a.txt': P reads standard input and takes no "
     "operands; try: P < a.txt > O"},
    {{"dir/my file's.txt"},
     "unexpected operand 'dir/my file's.txt': P reads standard input and "
     "takes no operands; try: P < 'dir/my file'\\''s.txt' > O"},
    {{"-"},
     "unexpected operand '-': P reads standard input and takes no operands; "
     "try: P < I > O"},
    {{""}, "unexpected operand '': P reads standard input and takes no operands; try: P < I > O"},
    {{"a\tb"},
     "unexpected operand 'a?b': P reads standard input and takes no operands; "
     "try: P < I > O"},
    {{"--", "--help"},
     "unexpected operand '--help': P reads standard input and takes no "
     "operands; try: P < --help > O"},
    {{"x", "--help"},
     "unexpected operand 'x': P reads standard input and takes no operands; "
     "try: P < x > O"},
    {{"-x"},
     "unknown option '-x': P reads standard input and takes no options but --help and "
     "--version; try: P < I > O"},
    {{"-h"},
     "unknown option '-h': P reads standard input and takes no options but --help and "
     "--version; try: P < I > O"},
    {{"--bogus"},
     "unknown option '--bogus': P reads standard input and takes no options but "
     "--help and --version; try: P < I > O"},
    {{"--help=all"},
     "unknown option '--help=all': P reads standard input and takes no options "
     "but --help and --version; try: P < I > O"},
    {{"--help", "f.txt"}, "--help takes no other arguments; try: P --help"},
    {{"--version", "--help"}, "--version takes no other arguments; try: P --version"},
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
            EXPECT_EQ(r.err, std::string(p.name) + ": " + expand(c.message, p) + "\n");
            EXPECT_EQ(r.left_in_pipe, WAITING);
        }
    }
}

// A long operand is shown cut off, and the suggestion falls back on the
// usage form's own file name.
TEST(CommandLine, LongOperandIsCutOff) {
    const std::string arg(5000, 'a');
    const run_result r = run_with_args(BRISEL_EXE, {arg.c_str()}, input_kind::open_pipe, WAITING);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brisel: unexpected operand '" + std::string(200, 'a') +
                         "...': brisel reads standard input and takes no operands; try: brisel < "
                         "in.txt > out.jis\n");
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
