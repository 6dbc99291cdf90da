// The command line of every program, and the report of data left unread
// after a Ctrl-Z, run as whole processes.
//
// --help and --version write their text on standard output and end with
// status 0; every other argument is refused on standard error with status
// 2. Neither reads standard input: it is a pipe that holds bytes and whose
// writing end stays open, so a program that read it would wait for ever
// (the test kills it after a time limit and fails); the bytes are still in
// the pipe afterwards.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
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

// What standard input is.
enum class input_kind {
    open_pipe, // a pipe holding the input, its writing end kept open
    pipe,      // a pipe holding the input, then its end
    file,      // a regular file holding the input
};

struct run {
    std::string out;
    std::string err;
    int status = -1;
    std::string left_in_pipe; // open_pipe: the bytes the program did not read
};

// Runs exe with the arguments args; a regular input file is handed over
// read from offset skip onwards.
run run_args(const char* exe, const std::vector<const char*>& args, input_kind kind,
             std::string_view input, std::size_t skip = 0) {
    char tmpl[] = "/tmp/command-line-test-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string dir = tmpl, in = dir + "/in", out = dir + "/out", err = dir + "/err";
    write_file(in, input);

    int pipe_fds[2] = {-1, -1};
    if (kind != input_kind::file) {
        // Small inputs only: all of it fits in the pipe before the program starts.
        if (input.size() > 4096) throw std::invalid_argument("input too large for a pipe");
        if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
        if (::write(pipe_fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            throw std::runtime_error("write to pipe failed");
        if (kind == input_kind::pipe) {
            ::close(pipe_fds[1]);
            pipe_fds[1] = -1;
        }
    }

    program_launch launch;
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in_fd = pipe_fds[0];
        if (kind == input_kind::file) {
            in_fd = ::open(in.c_str(), O_RDONLY);
            if (in_fd < 0 || ::lseek(in_fd, static_cast<off_t>(skip), SEEK_SET) < 0) ::_exit(126);
        }
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0) ::_exit(126);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        for (int fd : {in_fd, out_fd, err_fd, pipe_fds[1]})
            if (fd > 2) ::close(fd);
        launch.exec(exe, args);
    }

    // A program that reads the open pipe never ends by itself.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int ws = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &ws, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &ws, 0);
            ADD_FAILURE() << exe << " did not end: it waited on standard input";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    launch.check();

    run r;
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    r.out = read_file(out);
    r.err = read_file(err);
    if (pipe_fds[0] >= 0) {
        if (pipe_fds[1] >= 0) {
            ::close(pipe_fds[1]);
            char buf[4096];
            for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
                r.left_in_pipe.append(buf, static_cast<std::size_t>(n));
        }
        ::close(pipe_fds[0]);
    }
    for (const std::string& f : {in, out, err})
        ::unlink(f.c_str());
    ::rmdir(dir.c_str());
    return r;
}

// What a program writes on standard error on a run with no arguments on
// good input: its banner, if it has one, and nothing else.
std::string quiet_err(const program& p) {
    const run_result r = run_program(p.exe, "");
    EXPECT_EQ(r.status, 0) << p.name;
    return r.err;
}

const std::string WAITING = "bytes the program must not read\n";

TEST(CommandLine, HelpOnStandardOutput) {
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run r = run_args(p.exe, {"--help"}, input_kind::open_pipe, WAITING);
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
    const run r = run_args(BRISEL_EXE, {"--help"}, input_kind::open_pipe, WAITING);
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
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run r = run_args(p.exe, {"--version"}, input_kind::open_pipe, WAITING);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(p.name) + " (sjis-filters) " FILTERS_VERSION "\n");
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
            const run r = run_args(p.exe, c.args, input_kind::open_pipe, WAITING);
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
    const run r = run_args(BRISEL_EXE, {arg.c_str()}, input_kind::open_pipe, WAITING);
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
        const run r = run_args(p.exe, {"--"}, input_kind::file, input);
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

// The report of data after a Ctrl-Z: its line and byte offset in the file,
// and the count of bytes that were not read. Standard output and the
// status are those of the input cut at the Ctrl-Z.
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
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10 of the file; the 4 "
         "bytes after it were not read"},
        {"one byte after", text + "\x1A" + "g",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10 of the file; the 1 byte "
         "after it was not read"},
        {"Ctrl-Z first",
         "\x1A"
         "ab\r\n",
         "the input ended at a Ctrl-Z (0x1A) on line 1, at byte offset 0 of the file; the 4 "
         "bytes after it were not read"},
        {"Ctrl-Z Ctrl-Z data", text + "\x1A\x1A" + "g",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10 of the file; the 2 "
         "bytes after it were not read"},
        {"a CR before it", "ab\r\x1A\r\n",
         "the input ended at a Ctrl-Z (0x1A) on line 1, at byte offset 3 of the file; the 2 "
         "bytes after it were not read"},
        {"past the first block", long_lines + "\x1A" + long_lines,
         "the input ended at a Ctrl-Z (0x1A) on line 2001, at byte offset 100000 of the file; "
         "the 100000 bytes after it were not read"},
        {"Ctrl-Z padding, then data", text + std::string(70000, '\x1A') + "x",
         "the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 10 of the file; the 70000 "
         "bytes after it were not read"},
        {"Ctrl-Z last", text + "\r\n\x1A", ""},
        {"only Ctrl-Z after it", text + "\x1A\x1A\x1A", ""},
        {"much Ctrl-Z padding", text + std::string(70000, '\x1A'), ""},
        {"no Ctrl-Z", text + "\r\n", ""},
    };
}

TEST(CtrlZReport, RegularFile) {
    for (const program& p : PROGRAMS) {
        const std::string banner = quiet_err(p);
        for (const ctrl_z_case& c : ctrl_z_cases()) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const std::string cut = c.input.substr(0, c.input.find('\x1A'));
            const run_result expected = run_program(p.exe, cut);
            const run r = run_args(p.exe, {}, input_kind::file, c.input);
            EXPECT_EQ(hex_bytes{r.out}, hex_bytes{expected.out});
            EXPECT_EQ(r.status, expected.status);
            EXPECT_EQ(r.err, expected.err + (*c.report != '\0'
                                                 ? std::string(p.name) + ": " + c.report + "\n"
                                                 : std::string()));
        }
    }
}

// In a pipe the bytes after the Ctrl-Z cannot be looked at: no report.
TEST(CtrlZReport, NoneFromAPipe) {
    const std::string input = from_hex("61 62 0D 0A 63 1A 67 68 0D 0A");
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run_result from_file = run_program(p.exe, input);
        const run r = run_args(p.exe, {}, input_kind::pipe, input);
        EXPECT_EQ(hex_bytes{r.out}, hex_bytes{from_file.out});
        EXPECT_EQ(r.err, quiet_err(p));
        EXPECT_EQ(r.status, 0);
    }
}

// A file handed over at an offset: the position is still that in the file.
TEST(CtrlZReport, OffsetInTheFile) {
    const std::string input = "skipped\nab\r\ncd\x1Axy";
    const run r = run_args(PENNICK_EXE, {}, input_kind::file, input, 8);
    EXPECT_EQ(r.out, "ab\r\ncd");
    EXPECT_EQ(r.err, "pennick: the input ended at a Ctrl-Z (0x1A) on line 3, at byte offset 14 of "
                     "the file; the 2 bytes after it were not read\n");
}

// dellmoor stopped by a syntax error before the Ctrl-Z did not read to it.
TEST(CtrlZReport, NoneAfterASyntaxError) {
    const run r = run_args(DELLMOOR_EXE, {}, input_kind::file, "ab\\xZZ\x1A more");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
}

} // namespace
