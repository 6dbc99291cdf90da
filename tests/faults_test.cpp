// Every program under the same faults of its standard streams: a full
// disk, closed streams, a directory as input, a pipe whose reader has gone,
// a terminal as output, input trickling in through a pipe, non-blocking
// pipes, and input and output one file. A failed read or write is reported
// and gives status 1; a broken pipe ends the program by SIGPIPE; a
// terminal gets each converted byte at once; a non-blocking pipe is waited
// on; a program whose output is its own input refuses to start.
#include "filter_main.h"
#include "memory_file.h"
#include "pennick.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Blocks of a run before its threads start: a regular file of this many
// blocks or more has them from its first block, a pipe once the loop has
// written this many.
constexpr std::size_t THREADS_BLOCKS = THREADS_FROM / STREAM_BLOCK;

struct program {
    const char* name;
    const char* exe;
    const char* text_out; // the output file for TEXT (below), in hex
};

const program PROGRAMS[] = {
    {"brisel", BRISEL_EXE,
     "41 0E 34 41 0F 0D 0A 22 0E 24 22 0F 22 0D 0A B1 5C 78 42 31 0D 0D 0A 0E 34 41 0F 0D 42 0D"},
    {"quendal", QUENDAL_EXE,
     "41 8A BF 0D 0A 22 82 A0 22 0D 0A B1 5C 78 42 31 0D 0D 0A 8A BF 0D 42 0D"},
    {"varnhold", VARNHOLD_EXE,
     "41 30 78 33 34 2C 30 78 34 31 0D 0A 30 78 32 34 2C 30 78 32 32 0D 0A"
     "B1 5C 78 42 31 0D 0A 0E 34 41 0F 42"},
    {"pennick", PENNICK_EXE,
     "41 8A BF 0D 0A 22 82 A0 22 0D 0A 5C 78 42 31 5C 78 42 31 0D 0D 0A 0E 34 41 0F 0D 42 0D"},
    {"dellmoor", DELLMOOR_EXE,
     "41 8A BF 0D 0A 22 82 A0 22 0D 0A B1 B1 0D 0D 0A 0E 34 41 0F 0D 42 0D"},
};

// What the program writes to standard error on a run without faults: its
// banner, if it has one.
std::string banner_of(const program& p) {
    const run_result r = run_program(p.exe, "");
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.out, "") << p.name;
    return r.err;
}

// A text that every program converts without a syntax error, with output
// for every line.
const std::string TEXT = from_hex("41 8A BF 0D 0A 22 82 A0 22 0D 0A B1 5C 78 42 31 0D 0D 0A"
                                  "0E 34 41 0F 0D 42 0D");

TEST(Faults, StreamFailuresAreReported) {
    const std::string large = repeat("\x82\xA0\xB1 \"A\" \\xB1\r\n", 40000); // 600 kB
    const struct {
        const char* name;
        run_options options;
        std::string input;
        int status;
        const char* message; // after the banner, after "prog: "; "" for none
        bool output;         // the output is what the program writes without the fault
    } cases[] = {
        {"output on /dev/full", stdout_to("/dev/full"), TEXT, 1,
         "write error: No space left on device", false},
        {"output larger than the buffer on /dev/full", stdout_to("/dev/full"), large, 1,
         "write error: No space left on device", false},
        {"nothing to write on /dev/full", stdout_to("/dev/full"), "", 0, "", false},
        {"output closed", with_closed(closed_stream::out), TEXT, 1,
         "write error: Bad file descriptor", false},
        {"output closed, nothing to write", with_closed(closed_stream::out), "", 1,
         "write error: Bad file descriptor", false},
        {"input a directory", stdin_from("/"), "", 1, "read error: Is a directory", true},
        {"input closed", with_closed(closed_stream::in), "", 1, "read error: Bad file descriptor",
         true},
        {"error output closed", with_closed(closed_stream::err), TEXT, 0, "", true},
    };
    for (const program& p : PROGRAMS) {
        const std::string banner = banner_of(p);
        // What the rows that keep the output compare with.
        EXPECT_EQ(hex_bytes{run_program(p.exe, TEXT).out}, hex_bytes{from_hex(p.text_out)})
            << p.name;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const run_result r = run_program(p.exe, c.input, c.options);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.term_signal, 0);
            if (c.options.close_stderr) {
                EXPECT_EQ(r.err, "") << "nothing reaches a closed standard error";
            } else {
                const std::string message =
                    *c.message ? std::string(p.name) + ": " + c.message + "\n" : "";
                EXPECT_EQ(hex_bytes{r.err}, hex_bytes{banner + message});
            }
            if (c.output) {
                EXPECT_EQ(hex_bytes{r.out}, hex_bytes{run_program(p.exe, c.input).out});
            }
        }
    }
}

// The same faults on inputs that take a program down a path of its own:
// dellmoor's syntax error message is output like any other, so a failed
// write of it is a write error (status 1); the message needs no standard
// error. The output is the whole output file; a row with stdout_to has
// none.
TEST(Faults, StreamFailuresOnProgramsOwnPaths) {
    const program& dellmoor = PROGRAMS[4];
    const std::string syntax_error = "Syntax error detected by \\x??\r\n";
    const struct {
        const program& prog;
        const char* name;
        run_options options;
        std::string input;
        int status;
        const char* message; // after the banner, after "prog: "; "" for none
        std::string output;
    } cases[] = {
        {dellmoor, "syntax error, output on /dev/full", stdout_to("/dev/full"), "\\xZZ", 1,
         "write error: No space left on device", ""},
        {dellmoor, "syntax error, output closed", with_closed(closed_stream::out), "\\xZZ", 1,
         "write error: Bad file descriptor", ""},
        {dellmoor, "escape cut off by the end, output closed", with_closed(closed_stream::out),
         "\\x", 1,
         "a kana escape cut off by the end of the input was dropped (on line 1, at byte offset "
         "0)\ndellmoor: write error: Bad file descriptor",
         ""},
        {dellmoor, "syntax error, error output closed", with_closed(closed_stream::err), "A\\x\n",
         255, "", "A" + syntax_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prog.name) + ": " + c.name);
        const std::string banner = banner_of(c.prog);
        const run_result r = run_program(c.prog.exe, c.input, c.options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.term_signal, 0);
        const std::string message =
            *c.message ? std::string(c.prog.name) + ": " + c.message + "\n" : "";
        EXPECT_EQ(hex_bytes{r.err}, hex_bytes{c.options.close_stderr ? "" : banner + message});
        EXPECT_EQ(hex_bytes{r.out}, hex_bytes{c.output});
    }
}

struct pipe_fds {
    int read = -1, write = -1;
    pipe_fds() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        read = fds[0];
        write = fds[1];
    }
    ~pipe_fds() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Starts the program with the given descriptors as its standard input,
// output and error. Every descriptor of this process is close-on-exec, so
// the program holds no other end of its pipes.
// What else the program is started with: a limit on the size of a file it
// writes (SIGXFSZ ignored, so that a write past it fails with EFBIG), and
// whether it may run on one processor only.
struct child_limits {
    rlim_t file_size = RLIM_INFINITY;
    bool one_processor = false;
};

pid_t start(const program_launch& launch, const char* exe, int in, int out, int err,
            void (*sigpipe)(int) = SIG_DFL, const child_limits& limits = {}) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Out of the way first, in case one of them is 0, 1 or 2 already.
        const int fds[3] = {::fcntl(in, F_DUPFD_CLOEXEC, 10), ::fcntl(out, F_DUPFD_CLOEXEC, 10),
                            ::fcntl(err, F_DUPFD_CLOEXEC, 10)};
        for (int i = 0; i < 3; ++i)
            if (fds[i] < 0 || ::dup2(fds[i], i) != i) ::_exit(126);
        if (limits.file_size != RLIM_INFINITY) {
            const rlimit lim{limits.file_size, limits.file_size};
            std::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
        }
        if (limits.one_processor) {
            cpu_set_t set;
            if (::sched_getaffinity(0, sizeof set, &set) != 0) ::_exit(126);
            int first = 0;
            while (!CPU_ISSET(first, &set))
                ++first;
            CPU_ZERO(&set);
            CPU_SET(first, &set);
            if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
        }
        std::signal(SIGPIPE, sigpipe);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        launch.exec(exe);
    }
    return pid;
}

// Generous bounds for a run that must end by itself (valgrind included);
// only a program that hangs reaches them.
constexpr auto RUN_BOUND = std::chrono::seconds(60);

// The wait status of the program, or -1 after killing it when it has not
// ended within RUN_BOUND.
int wait_bounded(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + RUN_BOUND;
    for (;;) {
        int ws = 0;
        const pid_t r = ::waitpid(pid, &ws, WNOHANG);
        if (r == pid) return ws;
        if (r < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &ws, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string describe(int ws) {
    if (ws == -1) return "still running, killed";
    if (WIFSIGNALED(ws)) return std::string("ended by signal ") + strsignal(WTERMSIG(ws));
    return "exit status " + std::to_string(WEXITSTATUS(ws));
}

// Standard output is a pipe whose reader has gone, before the program
// starts or once it has read a little: the first write ends the program by
// SIGPIPE (the default action), or reports EPIPE when SIGPIPE is ignored;
// a program with nothing to write does not notice.
TEST(Faults, BrokenPipe) {
    // 15 MB: the writer thread takes the writes before the pipe is full.
    const std::string large = repeat("\x82\xA0\xB1 \"A\" \\xB1\r\n", 1000000);
    const struct {
        const char* name;
        std::string input;
        std::size_t read_first; // bytes read from the pipe before its reader goes
        bool ignore_sigpipe;
        int status;       // exit status, or -1 for the end by SIGPIPE
        bool write_error; // "prog: write error: Broken pipe" after the banner
    } cases[] = {
        {"reader gone before the start", TEXT, 0, false, -1, false},
        {"reader gone in the middle", large, 100000, false, -1, false},
        {"reader gone, SIGPIPE ignored", large, 100000, true, 1, true},
        {"reader gone, nothing to write", "", 0, false, 0, false},
    };
    for (const program& p : PROGRAMS) {
        const std::string banner = banner_of(p);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const program_launch launch;
            const int in = memory_file(c.input);
            const int err = memory_file("");
            pipe_fds out;
            if (c.read_first == 0) out.close_read();
            const pid_t pid =
                start(launch, p.exe, in, out.write, err, c.ignore_sigpipe ? SIG_IGN : SIG_DFL);
            out.close_write();
            std::size_t got = 0;
            char buf[4096];
            while (got < c.read_first) {
                const ssize_t r = ::read(out.read, buf, sizeof buf);
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
            EXPECT_GE(got, c.read_first) << "the output ended early";
            out.close_read();
            const int ws = wait_bounded(pid);
            launch.check();
            if (c.status < 0) {
                EXPECT_TRUE(ws != -1 && WIFSIGNALED(ws) && WTERMSIG(ws) == SIGPIPE) << describe(ws);
            } else {
                EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == c.status)
                    << describe(ws);
            }
            const std::string message =
                c.write_error ? std::string(p.name) + ": write error: Broken pipe\n" : "";
            EXPECT_EQ(hex_bytes{memory_file_contents(err)}, hex_bytes{banner + message});
            ::close(in);
            ::close(err);
        }
    }
}

// Reads from fd until want bytes have come or RUN_BOUND has passed.
std::string read_until(int fd, std::size_t want) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + RUN_BOUND;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break; // EIO: the terminal's other side is closed
        got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
}

struct piece {
    const char* in;  // written to the program's input at once
    const char* out; // then on the terminal, its input still open
};

// Standard output on a terminal is unbuffered: what the input converts to
// so far is on the terminal before the input ends. A CR at the end of a
// piece waits for the next one, which tells whether an LF follows;
// varnhold converts a line at a time.
TEST(Faults, TerminalOutputIsUnbuffered) {
    const struct {
        program prog;
        std::vector<piece> pieces;
    } cases[] = {
        {PROGRAMS[0],
         {{"41", "41"},
          {"8A BF", "0E 34 41"},
          {"8E 9A", "3B 7A"},
          {"42 0D", "0F 42"},
          {"0A", "0D 0A"}}},
        {PROGRAMS[1],
         {{"41", "41"},
          {"0E 34 41", "8A BF"},
          {"3B 7A 0F", "8E 9A"},
          {"42 0D", "42"},
          {"0A", "0D 0A"}}},
        {PROGRAMS[2],
         {{"41 0A", "41 0D 0A"},
          {"22 82 A0 22 0D 0A", "30 78 32 34 2C 30 78 32 32 0D 0A"},
          {"82 A0 0D 0A", "30 78 32 34 2C 30 78 32 32 0D 0A"}}},
        {PROGRAMS[3],
         {{"41 B1", "41 5C 78 42 31"},
          {"82", "82"},
          {"A0", "A0"},
          {"42 0D", "42"},
          {"0A", "0D 0A"}}},
        {PROGRAMS[4],
         {{"41", "41"},
          {"5C 78 42 31", "B1"},
          {"5C 6E", "5C 6E"},
          {"42 0D", "42"},
          {"0A", "0D 0A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prog.name);
        const std::string banner = banner_of(c.prog);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        // Raw: the bytes read on the master side are those the program wrote.
        termios t;
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        ::cfmakeraw(&t);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);

        const program_launch launch;
        pipe_fds in;
        const int err = memory_file("");
        const pid_t pid = start(launch, c.prog.exe, in.read, slave, err);
        in.close_read();
        ::close(slave);
        for (const piece& p : c.pieces) {
            SCOPED_TRACE(p.in);
            const std::string bytes = from_hex(p.in), want = from_hex(p.out);
            ASSERT_EQ(::write(in.write, bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
            EXPECT_EQ(hex_bytes{read_until(master, want.size())}, hex_bytes{want})
                << "the output of a piece is on the terminal before the input ends";
        }
        in.close_write();
        const int ws = wait_bounded(pid);
        launch.check();
        EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << describe(ws);
        EXPECT_EQ(hex_bytes{read_until(master, 1)}, hex_bytes{""}) << "nothing after the end";
        EXPECT_EQ(hex_bytes{memory_file_contents(err)}, hex_bytes{banner});
        ::close(master);
        ::close(err);
    }
}

// Input from a pipe, one byte per write with a pause between writes, so
// that most reads return a single byte and every CR comes apart from its
// LF: the output is that of the same text read from a file.
TEST(Faults, InputTricklingThroughAPipe) {
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run_result from_file = run_program(p.exe, TEXT);
        ASSERT_EQ(from_file.status, 0);

        const program_launch launch;
        pipe_fds in;
        const int out = memory_file(""), err = memory_file("");
        const pid_t pid = start(launch, p.exe, in.read, out, err);
        in.close_read();
        for (char c : TEXT) {
            ASSERT_EQ(::write(in.write, &c, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        in.close_write();
        const int ws = wait_bounded(pid);
        launch.check();
        EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << describe(ws);
        EXPECT_EQ(hex_bytes{memory_file_contents(out)}, hex_bytes{from_file.out});
        EXPECT_EQ(hex_bytes{memory_file_contents(err)}, hex_bytes{from_file.err});
        ::close(out);
        ::close(err);
    }
}

// True once the program has ended; it is left for wait_bounded to collect.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // collected already
    return info.si_pid == pid;
}

// Standard input, standard output or both a pipe left non-blocking by
// whoever made it, as a shell or a supervisor may leave a shared pipe: the
// input arrives in pieces with pauses, so reads find the pipe empty; the
// output's reader is slow, so writes find it full. The program waits on
// the pipe each time and gives the output of a blocking run, and the flags
// of the pipe, shared with every process that holds it, are as they were.
TEST(Faults, NonBlockingPipes) {
    // 16 MB: the output is more than twice what a pipe holds once the
    // program has grown it, and the threads take the writes (and the reads
    // of a file) before it ends.
    const std::string input = repeat(TEXT, 600000);
    const struct {
        const char* name;
        bool in_pipe, out_pipe;
    } cases[] = {
        {"non-blocking input fed in pieces", true, false},
        {"non-blocking output with a slow reader", false, true},
        {"both non-blocking", true, true},
    };
    for (const program& p : PROGRAMS) {
        const run_result blocking = run_program(p.exe, input);
        ASSERT_EQ(blocking.status, 0) << p.name;
        ASSERT_GT(blocking.out.size(), 2 * PIPE_CAPACITY) << p.name;
        ASSERT_GT(blocking.out.size(), (THREADS_BLOCKS + 8) * STREAM_BLOCK) << p.name;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const program_launch launch;
            pipe_fds in_p, out_p;
            const int in_file = memory_file(input), out_file = memory_file("");
            const int err = memory_file("");
            const int in = c.in_pipe ? in_p.read : in_file;
            const int out = c.out_pipe ? out_p.write : out_file;
            const int in_flags = ::fcntl(in, F_GETFL) | O_NONBLOCK;
            const int out_flags = ::fcntl(out, F_GETFL) | O_NONBLOCK;
            ASSERT_EQ(::fcntl(in, F_SETFL, in_flags), 0);
            ASSERT_EQ(::fcntl(out, F_SETFL, out_flags), 0);
            const pid_t pid = start(launch, p.exe, in, out, err);

            // The input in 100 pieces, 2 ms apart; then its end. This end
            // of the pipe is non-blocking too (it is a file description of
            // its own), so that the feeding stops if the program has ended.
            std::thread feeder;
            if (c.in_pipe) {
                ASSERT_EQ(::fcntl(in_p.write, F_SETFL, O_NONBLOCK), 0);
                feeder = std::thread([&] {
                    const std::size_t piece = input.size() / 100 + 1;
                    for (std::size_t at = 0; at < input.size(); at += piece) {
                        const std::size_t n = std::min(piece, input.size() - at);
                        for (std::size_t done = 0; done < n;) {
                            pollfd pfd{in_p.write, POLLOUT, 0};
                            if (::poll(&pfd, 1, 50) <= 0) {
                                if (has_ended(pid)) return;
                                continue;
                            }
                            const ssize_t w =
                                ::write(in_p.write, input.data() + at + done, n - done);
                            if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                            if (w <= 0) return;
                            done += static_cast<std::size_t>(w);
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    in_p.close_write();
                });
            }
            // The output 64 kB at a time, 1 ms apart, as much as a blocking
            // run gives or until the program has ended; the rest after.
            std::string got;
            if (c.out_pipe) {
                const auto deadline = std::chrono::steady_clock::now() + RUN_BOUND;
                char buf[65536];
                while (got.size() < blocking.out.size() &&
                       std::chrono::steady_clock::now() < deadline) {
                    pollfd pfd{out_p.read, POLLIN, 0};
                    if (::poll(&pfd, 1, 50) <= 0) {
                        if (has_ended(pid)) break;
                        continue;
                    }
                    const ssize_t r = ::read(out_p.read, buf, sizeof buf);
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got.append(buf, static_cast<std::size_t>(r));
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            const int ws = wait_bounded(pid);
            if (feeder.joinable()) feeder.join();
            launch.check();
            EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << describe(ws);
            EXPECT_EQ(::fcntl(in, F_GETFL), in_flags) << "input flags changed";
            EXPECT_EQ(::fcntl(out, F_GETFL), out_flags) << "output flags changed";
            if (c.out_pipe) {
                out_p.close_write();
                got += read_until(out_p.read, 1); // nothing more
            } else {
                got = memory_file_contents(out_file);
            }
            EXPECT_TRUE(got == blocking.out)
                << got.size() << " bytes of output, " << blocking.out.size() << " expected";
            EXPECT_EQ(hex_bytes{memory_file_contents(err)}, hex_bytes{blocking.err});
            ::close(in_file);
            ::close(out_file);
            ::close(err);
        }
    }
}

// A file of the file system holding data, removed at the end of the test.
struct temp_file {
    std::string path;
    explicit temp_file(std::string_view data) {
        char name[] = "/tmp/fault-test-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        path = name;
        if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            throw std::runtime_error("write to a temporary file failed");
        ::close(fd);
    }
    ~temp_file() { ::unlink(path.c_str()); }
    int open(int flags) const {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("open of a temporary file failed");
        return fd;
    }
    std::string contents() const {
        const int fd = open(O_RDONLY);
        std::string s;
        char buf[4096];
        for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;)
            s.append(buf, static_cast<std::size_t>(r));
        ::close(fd);
        return s;
    }
};

// Standard input and standard output one regular file: the program would
// read its own output, without end in prog < f >> f. It reads nothing,
// writes nothing, says so and ends at once with status 1; the file is as
// it was. Two files with the same bytes, or one device, are no such case.
TEST(Faults, InputFileIsOutputFile) {
    // Where standard output is opened, standard input being f (or
    // /dev/null for null).
    enum class target { f, link_of_f, g, null };
    const struct {
        const char* name;
        target out_to;
        int out_flags;
        bool refused;
        const char* said = ""; // after "input file is output file"
    } cases[] = {
        {"prog < f >> f", target::f, O_WRONLY | O_APPEND, true},
        {"prog < f 1<> f", target::f, O_RDWR, true},
        {"prog < f > f (emptied by the shell)", target::f, O_WRONLY | O_TRUNC, true,
         " (now empty: a > before its name empties the file before the program starts)"},
        {"prog < f >> a hard link of f", target::link_of_f, O_WRONLY | O_APPEND, true},
        {"prog < f > g, g a copy of f", target::g, O_WRONLY | O_TRUNC, false},
        {"prog < /dev/null > /dev/null", target::null, O_WRONLY, false},
    };
    for (const program& p : PROGRAMS) {
        const run_result normal = run_program(p.exe, TEXT);
        ASSERT_EQ(normal.status, 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const temp_file f(TEXT), g(TEXT);
            const std::string link = f.path + ".link";
            if (c.out_to == target::link_of_f) {
                ASSERT_EQ(::link(f.path.c_str(), link.c_str()), 0);
            }
            const std::string out_path = c.out_to == target::f           ? f.path
                                         : c.out_to == target::link_of_f ? link
                                         : c.out_to == target::g         ? g.path
                                                                         : "/dev/null";
            const int in = ::open(c.out_to == target::null ? "/dev/null" : f.path.c_str(),
                                  O_RDONLY | O_CLOEXEC);
            const int out = ::open(out_path.c_str(), c.out_flags | O_CLOEXEC);
            if (c.out_to == target::link_of_f) ::unlink(link.c_str());
            ASSERT_GE(in, 0);
            ASSERT_GE(out, 0);
            const std::string before = f.contents();
            const int err = memory_file("");
            const program_launch launch;
            const pid_t pid = start(launch, p.exe, in, out, err);
            const int ws = wait_bounded(pid);
            launch.check();
            const std::string message = memory_file_contents(err);
            if (c.refused) {
                EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << describe(ws);
                EXPECT_EQ(message,
                          std::string(p.name) + ": input file is output file" + c.said + "\n");
                EXPECT_EQ(hex_bytes{f.contents()}, hex_bytes{before}) << "the file is as it was";
                EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 0) << "nothing was read";
            } else {
                EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << describe(ws);
                EXPECT_EQ(hex_bytes{f.contents()}, hex_bytes{TEXT});
                if (c.out_to == target::g) {
                    EXPECT_EQ(hex_bytes{g.contents()}, hex_bytes{normal.out});
                    EXPECT_EQ(hex_bytes{message}, hex_bytes{normal.err});
                }
            }
            ::close(in);
            ::close(out);
            ::close(err);
        }
    }
}

// Text that every program copies as it stands: the output is the input.
std::string plain_text(std::size_t size) {
    return repeat("abc defg\r\n", size / 10);
}

// The processors this test may run on.
int processors() {
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A write fails far into the output, once the writer thread has taken the
// writes (or, on one processor, in the loop itself): the same message and
// status as any failed write, the output exactly what was written before
// the failure, no later block written, and the input read not much beyond
// what the output needed.
TEST(Faults, WriteFailsFarIntoTheOutput) {
    const std::size_t limit = (THREADS_BLOCKS + 16) * STREAM_BLOCK + 1000; // within a block's write
    const std::string input = plain_text(limit + 3000000);
    for (const bool one_processor : {false, true}) {
        for (const program& p : PROGRAMS) {
            SCOPED_TRACE(std::string(p.name) + (one_processor ? ", one processor" : ""));
            const std::string banner = banner_of(p);
            const temp_file in_file(input), out_file("");
            const int in = in_file.open(O_RDONLY), out = out_file.open(O_WRONLY | O_TRUNC);
            const int err = memory_file("");
            const program_launch launch;
            const pid_t pid = start(launch, p.exe, in, out, err, SIG_DFL, {limit, one_processor});
            const int ws = wait_bounded(pid);
            launch.check();
            EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << describe(ws);
            EXPECT_EQ(hex_bytes{memory_file_contents(err)},
                      hex_bytes{banner + p.name + ": write error: File too large\n"});
            const std::string got = out_file.contents();
            EXPECT_EQ(got.size(), limit);
            EXPECT_TRUE(got == input.substr(0, limit)) << "the output is not the input's start";
            const off_t read = ::lseek(in, 0, SEEK_CUR);
            EXPECT_GE(read, static_cast<off_t>(limit));
            EXPECT_LE(read, static_cast<off_t>(limit + (2 * RING_BLOCKS + 1) * STREAM_BLOCK))
                << "the loop ran far ahead of the writes";
            ::close(in);
            ::close(out);
            ::close(err);
        }
    }
}

// The threads of a running process.
std::size_t threads_of(pid_t pid) {
    std::size_t n = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// Waits until the program has as many threads as want, or a second has
// passed; gives the count then.
std::size_t threads_after(pid_t pid, std::size_t want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::size_t n = threads_of(pid);
    while (n != want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = threads_of(pid);
    }
    return n;
}

// Threads of their own write the output and read the input ahead only
// where they can help: not to a terminal, not on one processor, the reads
// of a regular file of THREADS_FROM bytes or more and never of a pipe,
// and the writes from the first block of such a file or once a run from a
// pipe has passed THREADS_BLOCKS blocks. The program is caught waiting
// (on its output, whose reader does not read, or on its input, which stays
// open) and its threads counted.
TEST(Faults, WriterThreadOnlyWhereItHelps) {
    if (processors() < 2) GTEST_SKIP() << "one processor: the writer thread never starts";
    const std::string large = plain_text((THREADS_BLOCKS + 80) * STREAM_BLOCK);
    const std::size_t small = (THREADS_BLOCKS - 1) * STREAM_BLOCK;
    const std::size_t past_pipe = (THREADS_BLOCKS + 8) * STREAM_BLOCK;
    enum class output { pipe, terminal, file };
    const struct {
        const char* name;
        output to;
        bool one_processor;
        std::size_t fed;     // bytes in an input pipe left open; 0: a file
        std::size_t file;    // the bytes of that file
        std::size_t drained; // bytes read from the output pipe before it is left full
        std::size_t threads;
    } cases[] = {
        {"input a file, output to a pipe", output::pipe, false, 0, large.size(), past_pipe, 3},
        {"input a file of THREADS_FROM bytes, from its first block", output::pipe, false, 0,
         THREADS_FROM, 0, 3},
        {"input a file under THREADS_FROM", output::pipe, false, 0, THREADS_FROM - STREAM_BLOCK, 0,
         1},
        {"output to a pipe, one processor", output::pipe, true, 0, large.size(), past_pipe, 1},
        {"output to a terminal", output::terminal, false, 0, large.size(), 0, 1},
        {"input waited for, output under the threshold", output::file, false, small, 0, 0, 1},
        // A pipe is never read ahead; its writes go to a thread.
        {"input waited for, past the threshold", output::file, false,
         (THREADS_BLOCKS + 2) * STREAM_BLOCK, 0, 0, 2},
    };
    for (const program& p : PROGRAMS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.name);
            const program_launch launch;
            if (!launch.valgrind_log.empty()) GTEST_SKIP() << "valgrind runs threads apart";
            pipe_fds in_p, out_p;
            int master = -1, slave = -1;
            if (c.to == output::terminal) {
                master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
                ASSERT_GE(master, 0);
                ASSERT_EQ(::grantpt(master), 0);
                ASSERT_EQ(::unlockpt(master), 0);
                slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
                ASSERT_GE(slave, 0);
            }
            const int in_file = memory_file(large.substr(0, c.file));
            const int out_file = memory_file(""), err = memory_file("");
            const int in = c.fed == 0 ? in_file : in_p.read;
            const int out = c.to == output::pipe       ? out_p.write
                            : c.to == output::terminal ? slave
                                                       : out_file;
            const pid_t pid =
                start(launch, p.exe, in, out, err, SIG_DFL, {RLIM_INFINITY, c.one_processor});
            if (c.fed != 0) {
                ASSERT_EQ(::write(in_p.write, large.data(), c.fed), static_cast<ssize_t>(c.fed));
                // The program is waiting on its input once it has written
                // all it can.
                const auto deadline = std::chrono::steady_clock::now() + RUN_BOUND;
                while (static_cast<std::size_t>(::lseek(out_file, 0, SEEK_END)) + STREAM_BLOCK <
                           c.fed &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else if (c.to == output::pipe) {
                // Past the threshold (or not), then waiting on its output
                // once the pipe is full.
                if (c.drained != 0) {
                    EXPECT_EQ(read_until(out_p.read, c.drained).size(), c.drained);
                }
                const int capacity = ::fcntl(out_p.write, F_GETPIPE_SZ);
                int queued = 0;
                const auto deadline = std::chrono::steady_clock::now() + RUN_BOUND;
                while ((::ioctl(out_p.read, FIONREAD, &queued) != 0 || queued < capacity) &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(threads_after(pid, c.threads), c.threads);
            // Then let it end.
            ::kill(pid, SIGKILL);
            wait_bounded(pid);
            if (master >= 0) ::close(master);
            if (slave >= 0) ::close(slave);
            ::close(in_file);
            ::close(out_file);
            ::close(err);
        }
    }
}

// A pipe read by the loop itself (under THREADS_BLOCKS blocks of input, so
// no reader thread) while the writer thread runs (past THREADS_BLOCKS blocks
// of output): while the loop waits for more input, every whole block it
// has converted is written, not only the writer's batches, so a reader of
// the output (a co-process that answers it, tail -f) is not kept waiting
// on output that is ready.
TEST(Faults, WholeBlocksWrittenWhileTheInputWaits) {
    if (processors() < 2) GTEST_SKIP() << "one processor: the writer thread never starts";
    const std::size_t size = (THREADS_BLOCKS / 2) * STREAM_BLOCK;
    const struct {
        const program& p;
        std::string input; // its output is more than twice as long
    } cases[] = {
        {PROGRAMS[2], repeat("\"\x8A\xBF\x8E\x9A\"\r\n", size / 8)},
        {PROGRAMS[3], repeat("\xB1\xB2\xB3\r\n", size / 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p.name);
        const program_launch launch;
        if (!launch.valgrind_log.empty()) GTEST_SKIP() << "valgrind runs threads apart";
        const std::size_t whole =
            run_program(c.p.exe, c.input).out.size() / STREAM_BLOCK * STREAM_BLOCK;
        ASSERT_GT(whole, (THREADS_BLOCKS + 8) * STREAM_BLOCK);
        pipe_fds in_p;
        const int out_file = memory_file(""), err = memory_file("");
        const pid_t pid = start(launch, c.p.exe, in_p.read, out_file, err);
        ASSERT_EQ(::write(in_p.write, c.input.data(), c.input.size()),
                  static_cast<ssize_t>(c.input.size()));
        // The input stays open: the program waits on it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::size_t written = 0;
        while ((written = static_cast<std::size_t>(::lseek(out_file, 0, SEEK_END))) < whole &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(written, whole) << (whole - written) / STREAM_BLOCK << " whole blocks held";
        ::kill(pid, SIGKILL);
        wait_bounded(pid);
        ::close(out_file);
        ::close(err);
    }
}

// Standard output and standard error one file, as after 2>&1: the banner
// comes before the output, the reports of the input and dellmoor's syntax
// error message after all of it, however long the output.
TEST(Faults, StandardErrorKeepsItsPlaceAgainstTheOutput) {
    // Past the threshold of the threads, then a bad pair (a report for brisel and varnhold), shift
    // codes with a bad code (quendal) and a bad escape (dellmoor stops there).
    const std::string input =
        plain_text((THREADS_BLOCKS + 40) * STREAM_BLOCK) + "A\x81\x7F\x0E\x20\x21\x0F B\\xZZ C\r\n";
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        const run_result apart = run_program(p.exe, input);
        const std::string banner = banner_of(p);
        ASSERT_TRUE(apart.err.starts_with(banner));
        const temp_file in_file(input), out_file("");
        const int in = in_file.open(O_RDONLY), out = out_file.open(O_WRONLY | O_APPEND);
        const program_launch launch;
        const pid_t pid = start(launch, p.exe, in, out, out);
        const int ws = wait_bounded(pid);
        launch.check();
        EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == apart.status) << describe(ws);
        const std::string want = banner + apart.out + apart.err.substr(banner.size());
        const std::string got = out_file.contents();
        EXPECT_TRUE(got == want) << "the streams are in another order (" << got.size() << " bytes, "
                                 << want.size() << " expected)";
        ::close(in);
        ::close(out);
    }
}

// A regular file read ahead by a thread of its own is read as far as the
// loop alone reads it: to the end of the block that holds the Ctrl-Z that
// ends the input, and no further, so what comes after it stays for the
// next reader of the file and the report of it is the same; a run that
// stops early (dellmoor's syntax error) has the same output and status,
// and leaves the file's offset where the loop alone leaves it.
TEST(Faults, ReadAheadReadsAsFarAsTheLoop) {
    const std::size_t blocks = THREADS_BLOCKS + 10; // the Ctrl-Z in the block after these
    const std::string head = plain_text(blocks * STREAM_BLOCK + 100);
    const struct {
        const char* name;
        std::string input;
        std::size_t read; // bytes read from the file (at most its size); 0: not compared
    } cases[] = {
        {"Ctrl-Z far into the file", head + "\x1A" + plain_text(3000000),
         (blocks + 1) * STREAM_BLOCK},
        {"Ctrl-Z in the last block", head + "\x1A" + plain_text(1000), (blocks + 1) * STREAM_BLOCK},
        {"a bad escape in a long file", head + "\\xZZ" + plain_text(3000000), 0},
    };
    for (const program& p : PROGRAMS) {
        for (const auto& c : cases) {
            std::string first_out, first_err;
            int first_ws = 0;
            off_t first_offset = 0;
            for (const bool one_processor : {true, false}) {
                SCOPED_TRACE(std::string(p.name) + ": " + c.name +
                             (one_processor ? ", one processor" : ""));
                const temp_file in_file(c.input);
                const int in = in_file.open(O_RDONLY);
                const int out = memory_file(""), err = memory_file("");
                const program_launch launch;
                const pid_t pid =
                    start(launch, p.exe, in, out, err, SIG_DFL, {RLIM_INFINITY, one_processor});
                const int ws = wait_bounded(pid);
                launch.check();
                ASSERT_TRUE(ws != -1 && WIFEXITED(ws)) << describe(ws);
                const off_t offset = ::lseek(in, 0, SEEK_CUR);
                if (c.read != 0) {
                    EXPECT_EQ(offset, static_cast<off_t>(std::min(c.read, c.input.size())));
                }
                if (one_processor) {
                    first_out = memory_file_contents(out);
                    first_err = memory_file_contents(err);
                    first_ws = ws;
                    first_offset = offset;
                } else {
                    EXPECT_EQ(offset, first_offset);
                    EXPECT_EQ(WEXITSTATUS(ws), WEXITSTATUS(first_ws));
                    EXPECT_TRUE(memory_file_contents(out) == first_out) << "the output differs";
                    EXPECT_EQ(hex_bytes{memory_file_contents(err)}, hex_bytes{first_err});
                }
                ::close(in);
                ::close(out);
                ::close(err);
            }
        }
    }
}

// dellmoor stops at a bad escape at the end of what a pipe holds, its
// writer keeping it open: the reader thread waits on the pipe for more,
// for ever, and the program still ends at once, with the output and status
// of its syntax error.
TEST(Faults, EarlyEndWithTheInputPipeStillOpen) {
    const program& dellmoor = PROGRAMS[4];
    const std::string head = plain_text((THREADS_BLOCKS + 10) * STREAM_BLOCK);
    const std::string input = head + "\\xZZ" + plain_text(100);
    const program_launch launch;
    pipe_fds in;
    const int out = memory_file(""), err = memory_file("");
    const pid_t pid = start(launch, dellmoor.exe, in.read, out, err);
    in.close_read();
    void (*const old_sigpipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::thread feeder([&] {
        for (std::size_t at = 0; at < input.size();) {
            const ssize_t w = ::write(in.write, input.data() + at, input.size() - at);
            if (w <= 0) return;
            at += static_cast<std::size_t>(w);
        }
    });
    const int ws = wait_bounded(pid);
    launch.check();
    EXPECT_TRUE(ws != -1 && WIFEXITED(ws) && WEXITSTATUS(ws) == 255) << describe(ws);
    EXPECT_TRUE(memory_file_contents(out) == head + "Syntax error detected by \\x??\r\n")
        << "the output is not the text before the escape and the message";
    // With the program gone, a write still waiting fails (EPIPE, the
    // signal ignored here) and the feeder ends.
    feeder.join();
    std::signal(SIGPIPE, old_sigpipe);
    ::close(out);
    ::close(err);
}

// A close of standard output that fails is a write error, "prog: write
// error: reason" after the reports and status 1: some file systems (NFS, a
// quota, FUSE) report a failed write only there. strace makes the close of
// descriptor 1, the output file, fail with EIO; a run long enough for the
// threads closes it once they have ended.
TEST(Faults, FailedCloseOfTheOutputIsAWriteError) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    if (!program_launch().valgrind_log.empty()) GTEST_SKIP() << "valgrind closes descriptors too";
    const std::string inputs[] = {TEXT, "", plain_text(THREADS_FROM + 8 * STREAM_BLOCK)};
    for (const program& p : PROGRAMS) {
        for (const std::string& input : inputs) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(input.size()) + " bytes");
            const run_result normal = run_program(p.exe, input);
            const temp_file in(input), out(""), err(""), log("");
            const std::string run =
                std::string(p.exe) + " < " + in.path + " > " + out.path + " 2> " + err.path;
            // (LeakSanitizer cannot run under ptrace.) -P: only the calls
            // on the output file, whatever else the run and its threads
            // (or a sanitizer's own) close.
            const std::string traced =
                "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -P " + out.path + " -e trace=close -o ";
            ASSERT_EQ(std::system((traced + log.path + " " + run).c_str()), 0);
            const std::string calls = log.contents();
            std::size_t closes_of_1 = 0;
            for (std::size_t at = 0; (at = calls.find("close(", at)) != std::string::npos; ++at)
                closes_of_1 += calls.compare(at, 8, "close(1)") == 0 ? 1 : 0;
            ASSERT_EQ(closes_of_1, 1u) << "standard output is closed once\n" << calls;
            const int ws =
                std::system((traced + "/dev/null -e inject=close:error=EIO:when=1 " + run).c_str());
            ASSERT_TRUE(WIFEXITED(ws)) << describe(ws);
            EXPECT_EQ(WEXITSTATUS(ws), 1);
            EXPECT_EQ(hex_bytes{err.contents()},
                      hex_bytes{normal.err + p.name + ": write error: Input/output error\n"});
            EXPECT_TRUE(out.contents() == normal.out) << "the output is not the whole output";
        }
    }
}

// filter_main closes the output descriptor it is given once the last byte
// is written, threads or none; the input descriptor stays the caller's.
TEST(Faults, FilterMainClosesTheOutputItIsGiven) {
    const filter_program prog = {{"pennick", "", "in.txt", "out.esc", nullptr},
                                 {},
                                 {},
                                 cr_rule::before_lf,
                                 pennick_filter_bulk,
                                 &PENNICK_REPORTS};
    const char* const argv[] = {"pennick", nullptr};
    for (const std::string& input :
         {plain_text(1000), plain_text(THREADS_FROM + 8 * STREAM_BLOCK)}) {
        SCOPED_TRACE(std::to_string(input.size()) + " bytes");
        const int in = memory_file(input);
        const int out = memory_file("");
        const int given = ::dup(out);
        ASSERT_GE(given, 0);
        EXPECT_EQ(filter_main(prog, 1, argv, in, given), 0);
        EXPECT_EQ(::fcntl(given, F_GETFD), -1) << "the output descriptor is still open";
        EXPECT_NE(::fcntl(in, F_GETFD), -1) << "the input descriptor was closed";
        EXPECT_TRUE(memory_file_contents(out) == run_program(PENNICK_EXE, input).out);
        ::close(in);
        ::close(out);
    }
}

// dellmoor stops at a bad escape in a pipe that a later command shares:
// cat f | { dellmoor > out; cat | wc -c; }. The pipe is never read ahead,
// so the later command gets what the loop alone leaves: all but the
// blocks read up to the escape, at most one block more than the bytes up
// to it. Early in the file, and past the point where the writes go to a
// thread of their own.
TEST(Faults, EarlyStopLeavesASharedPipeAsTheLoopDoes) {
    const program& dellmoor = PROGRAMS[4];
    for (const std::size_t before : {std::size_t{1} << 20, std::size_t{16} << 20}) {
        SCOPED_TRACE(std::to_string(before) + " bytes before the escape");
        const std::string head = plain_text(before);
        const temp_file f(head + "\\xZZ" + plain_text(24u << 20)), out(""), left("");
        const std::string command = "cat " + f.path + " | { " + dellmoor.exe + " > " + out.path +
                                    " 2> /dev/null; cat | wc -c > " + left.path + "; }";
        const int ws = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << describe(ws);
        EXPECT_TRUE(out.contents() == head + "Syntax error detected by \\x??\r\n");
        const std::size_t size = f.contents().size();
        const std::size_t got = std::stoul(left.contents());
        EXPECT_LE(got, size - head.size() - 4) << "the bytes up to the escape are read";
        EXPECT_GE(got + STREAM_BLOCK, size - head.size()) << "read ahead of the loop";
    }
}

} // namespace
