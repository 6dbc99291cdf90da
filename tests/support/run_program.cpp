/*
 * Runs a program in a child process with its standard streams on temporary files or a pipe, then
 * hands back how it ended and the bytes it wrote. Both fork-based runners build a program_launch
 * before the fork, since parent and child share its valgrind log by path; the child redirects and
 * execs, and the parent waits, checks that log and then collects the output. Setup that fails in
 * the parent throws, while in the child it ends the process with status 126 or 127. The text
 * helpers work out the expected standard error, so that a table of cases can be compared byte for
 * byte.
 */
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Owns a fresh directory for one run. rmdir only removes an empty directory, so a file created
// under another name must join the destructor's list or the directory stays behind. Names that
// were not created just make unlink fail, which is ignored.
struct temp_dir {
    std::string path;
    temp_dir() {
        char tmpl[] = "/tmp/filter-test-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~temp_dir() {
        for (const char* f : {"/in", "/out", "/err"})
            ::unlink((path + f).c_str());
        ::rmdir(path.c_str());
    }
};

// Runs in the child only. It leaves by _exit, so the destructors of the parent's objects, copied
// by the fork, do not delete files still in use.
void onto(int fd, const std::string& path, int flags) {
    int f = ::open(path.c_str(), flags, 0644);
    if (f < 0) ::_exit(126);
    // open returns the lowest free descriptor. After close(0), opening the output gives 0, which
    // is copied to 1 and closed again, so 0 stays closed for the program. When open already gives
    // the wanted number, closing it would undo the redirect.
    if (f != fd) {
        ::dup2(f, fd);
        ::close(f);
    }
}

} // namespace

// A file that does not exist reads as an empty string, which is what a run with standard error
// closed relies on.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, std::string_view data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

namespace {

// What a program that has ended left: its status and its two output files.
run_result result_of(int ws, const std::string& out, const std::string& err) {
    // One of the two fields is set here, by exit or by signal; the other keeps the value a new
    // run_result has.
    run_result r;
    if (WIFEXITED(ws))
        r.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws))
        r.term_signal = WTERMSIG(ws);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

} // namespace

// valgrind's exit status when it found an error, distinct from every
// status of the programs.
constexpr int VALGRIND_ERROR_STATUS = 99;
constexpr int VALGRIND_LOG_FD = 200;

// Only the exact value "1" turns valgrind on; otherwise valgrind_log stays empty, which the other
// methods take as off. Just the path is kept, because the child opens the file again for itself.
program_launch::program_launch() {
    const char* v = std::getenv("FILTER_TEST_VALGRIND");
    if (v == nullptr || std::string_view(v) != "1") return;
    char tmpl[] = "/tmp/filter-valgrind-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    valgrind_log = tmpl;
}

program_launch::~program_launch() {
    if (!valgrind_log.empty()) ::unlink(valgrind_log.c_str());
}

// Replaces the calling process and does not return, so it belongs in the child after its streams
// are in place. argv points into the local strings and the caller's args, which live until execvp
// takes over.
void program_launch::exec(const char* exe, std::span<const char* const> args) const {
    std::vector<const char*> argv;
    const std::string log_fd = "--log-fd=" + std::to_string(VALGRIND_LOG_FD);
    const std::string status = "--error-exitcode=" + std::to_string(VALGRIND_ERROR_STATUS);
    if (valgrind_log.empty()) {
        argv.push_back(exe);
    } else {
        // The report goes to a descriptor opened here: valgrind would open
        // a log file of its own on the lowest free descriptor, which is the
        // standard stream that a test has closed.
        const int log = ::open(valgrind_log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        // The copy made by dup2 does not inherit O_CLOEXEC, so descriptor 200 survives the exec
        // while the first one closes.
        if (log < 0 || ::dup2(log, VALGRIND_LOG_FD) != VALGRIND_LOG_FD) ::_exit(127);
        argv = {"valgrind", "-q", status.c_str(), log_fd.c_str(), "--leak-check=full",
                "--errors-for-leak-kinds=definite,indirect",
                // A process that ends by _Exit while a thread of its own
                // runs (a failed write, a reader left waiting on a pipe)
                // leaves that thread's stack "possibly lost"; nothing leaks.
                "--show-leak-kinds=definite,indirect", exe};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

// Must follow the wait for the child. With -q valgrind writes nothing unless it has something to
// report, so any text in the log fails the test.
void program_launch::check() const {
    if (valgrind_log.empty()) return;
    const std::string report = read_file(valgrind_log);
    if (!report.empty()) ADD_FAILURE() << "valgrind reports:\n" << report;
}

run_result run_program(const char* exe, std::string_view input, const run_options& opt) {
    program_launch launch;
    temp_dir dir;
    const std::string in = dir.path + "/in", out = dir.path + "/out", err = dir.path + "/err";
    write_file(in, input);
    // The child opens this file without O_CREAT, so it has to exist before the fork. It stays
    // empty when standard output is closed or sent to another path.
    write_file(out, "");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (opt.close_stdin)
            ::close(0);
        else
            onto(0, opt.stdin_path.empty() ? in : opt.stdin_path, O_RDONLY);
        if (opt.close_stdout)
            ::close(1);
        else if (!opt.stdout_path.empty())
            onto(1, opt.stdout_path, O_WRONLY);
        else
            onto(1, out, O_WRONLY | O_TRUNC);
        if (opt.close_stderr)
            ::close(2);
        else
            onto(2, err, O_WRONLY | O_CREAT | O_TRUNC);
        launch.exec(exe);
    }
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    launch.check();
    return result_of(ws, out, err);
}

run_result run_with_args(const char* exe, const std::vector<const char*>& args, input_kind kind,
                         std::string_view input, std::size_t skip) {
    temp_dir dir;
    const std::string in = dir.path + "/in", out = dir.path + "/out", err = dir.path + "/err";
    write_file(in, input);

    int pipe_fds[2] = {-1, -1};
    if (kind != input_kind::file) {
        // Small inputs only: all of it fits in the pipe before the program starts.
        if (input.size() > 4096) throw std::invalid_argument("input too large for a pipe");
        if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
        // Nobody reads yet, so a write larger than the pipe's capacity would block here for good.
        if (::write(pipe_fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            throw std::runtime_error("write to pipe failed");
        // With the write end closed, the program meets end of file after the input. For the
        // remaining kind the parent keeps it open, and a read past the input waits.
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
            // The offset belongs to the open file and carries over dup2 and exec: with input
            // "abcdef" and skip 3, the program's first byte is "d". Pipes ignore skip.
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
        // WNOHANG gives 0 while the program runs, so the loop polls every 5 ms until the limit.
        // After a kill, ws holds SIGKILL and the results are still collected.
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

    run_result r = result_of(ws, out, err);
    if (pipe_fds[0] >= 0) {
        // What the program did not consume is still in the pipe. The write end is closed first,
        // since otherwise the read loop would wait for more instead of seeing end of file.
        if (pipe_fds[1] >= 0) {
            ::close(pipe_fds[1]);
            char buf[4096];
            for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
                r.left_in_pipe.append(buf, static_cast<std::size_t>(n));
        }
        ::close(pipe_fds[0]);
    }
    return r;
}

// Drops a line only if it starts with "prog: ", ends in LF, holds no CR and contains one of the
// phrases. Anything else is kept byte for byte, including a last line without LF, so a wrong line
// end still shows up in the comparison.
std::string without_input_reports(std::string_view err, std::string_view prog) {
    static const char* const phrases[] = {
        "written as 00 00",
        "written as 0x00,0x00",
        "written with a row",
        "leaves empty",
        "was dropped",
        "syntax error: ",
        "the input looks like EUC-JP",
        "takes for shift codes",
        "so the output is not plain ASCII",
        "the input ended inside a string",
        "will not give back as they stand",
        "dellmoor will stop with a syntax error",
        "reads the line in pieces",
        "lose their double quotes all the same",
        "give byte constants with no comma between",
    };
    std::string kept;
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t lf = err.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? err.size() : lf + 1;
        const std::string_view line = err.substr(at, end - at);
        bool report = line.starts_with(std::string(prog) + ": ") && line.ends_with("\n") &&
                      line.find('\r') == std::string_view::npos;
        if (report) {
            report = false;
            for (const char* phrase : phrases)
                report = report || line.find(phrase) != std::string_view::npos;
        }
        if (!report) kept += line;
        at = end;
    }
    return kept;
}

// Compares output, filtered standard error and status for each case; the EXPECT checks let later
// cases run after a failure.
void check_program_cases(const char* exe, std::span<const program_case> cases,
                         std::string_view expected_err) {
    for (const program_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_result r = run_program(exe, c.input);
        EXPECT_EQ(hex_bytes{r.out}, hex_bytes{c.output});
        std::string err(expected_err);
        const std::string_view path(exe);
        // "/x/foo" gives "foo". Without a slash, rfind returns npos, and npos + 1 wraps to 0,
        // which keeps the whole name.
        const std::string_view prog = path.substr(path.rfind('/') + 1);
        if (c.status == 0) err += ctrl_z_report(prog, c.input);
        EXPECT_EQ(hex_bytes{without_input_reports(r.err, prog)}, hex_bytes{err});
        EXPECT_EQ(r.status, c.status);
    }
}

// Gives an empty string when there is no 0x1A, or when only further 0x1A bytes follow the first.
// For "a", LF, "b", 0x1A, "cd" the offset is 3, the line is 2 (one LF before it, plus 1) and 2
// bytes are unread.
std::string ctrl_z_report(std::string_view prog, std::string_view input) {
    const std::size_t at = input.find('\x1A');
    if (at == std::string_view::npos ||
        input.find_first_not_of('\x1A', at) == std::string_view::npos)
        return "";
    const std::size_t unread = input.size() - at - 1;
    std::ostringstream s;
    s << prog << ": the input ended at a Ctrl-Z (0x1A) on line "
      << std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1
      << ", at byte offset " << at << "; the " << unread
      << (unread == 1 ? " byte after it was not read\n" : " bytes after it were not read\n");
    return s.str();
}

// The redirect is appended to the command text, so in a pipeline it would feed the last command. A
// non-zero exit fails the test, but the output read so far is still returned.
std::string shell_filter(const std::string& command, std::string_view input) {
    temp_dir dir;
    const std::string in = dir.path + "/in";
    write_file(in, input);
    std::string cmd = command + " < " + in;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) throw std::runtime_error("popen failed");
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (::pclose(p) != 0) ADD_FAILURE() << "command failed: " << command;
    return out;
}
