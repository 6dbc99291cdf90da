// The banner on a terminal: UTF-8 when the terminal's locale is UTF-8 (by
// its name when the locale is not installed), the Shift_JIS bytes
// everywhere else; one write either way. The programs run with standard
// error on a pseudo-terminal in raw mode, so the bytes read from its master
// side are exactly those the program wrote.
#include "banners.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A packet socket keeps the bounds of each write: one read, one write.
enum class stderr_kind { terminal, file, pipe, packets };

struct banner_run {
    std::string err;
    int status = -1;
    std::size_t packets = 0; // writes seen, for stderr_kind::packets
};

// The environment of this process without the locale variables and those
// named in vars, plus vars.
std::vector<std::string> environment_with(const std::vector<std::string>& vars) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("LANG=") || v.starts_with("LC_")) continue;
        bool replaced = false;
        for (const std::string& var : vars)
            replaced = replaced || v.starts_with(var.substr(0, var.find('=') + 1));
        if (!replaced) env.emplace_back(v);
    }
    env.insert(env.end(), vars.begin(), vars.end());
    return env;
}

std::string read_to_end(int fd, std::size_t* reads = nullptr) {
    std::string got;
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        // A pseudo-terminal's master side reports EIO once the slave side
        // is closed and everything written to it has been read.
        if (r <= 0) break;
        got.append(buf, static_cast<std::size_t>(r));
        if (reads != nullptr) ++*reads;
    }
    return got;
}

// Runs exe on empty input with standard output discarded and standard
// error on the given kind of stream, with the locale variables vars. With
// a trace log named, the program runs under strace, which logs its writes
// there.
banner_run run_with_stderr(const char* exe, stderr_kind kind, const std::vector<std::string>& vars,
                           const char* trace_log = nullptr) {
    const std::vector<std::string> env = environment_with(vars);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (const std::string& s : env)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);

    int read_fd = -1;  // where the parent reads standard error
    int write_fd = -1; // what the child gets as standard error
    char file_name[] = "/tmp/banner-test-XXXXXX";
    switch (kind) {
    case stderr_kind::terminal: {
        if (::openpty(&read_fd, &write_fd, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return {};
        }
        termios raw{};
        ::tcgetattr(write_fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(write_fd, TCSANOW, &raw);
        break;
    }
    case stderr_kind::file:
        write_fd = ::mkstemp(file_name);
        read_fd = ::open(file_name, O_RDONLY);
        ::unlink(file_name);
        break;
    case stderr_kind::pipe: {
        int p[2];
        if (::pipe(p) != 0) return {};
        read_fd = p[0];
        write_fd = p[1];
        break;
    }
    case stderr_kind::packets: {
        int p[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, p) != 0) return {};
        read_fd = p[0];
        write_fd = p[1];
        break;
    }
    }
    EXPECT_GE(read_fd, 0);
    EXPECT_GE(write_fd, 0);
    EXPECT_EQ(::isatty(write_fd) != 0, kind == stderr_kind::terminal);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        const int null_in = ::open("/dev/null", O_RDONLY);
        const int null_out = ::open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0) ::_exit(126);
        ::dup2(null_in, 0);
        ::dup2(null_out, 1);
        ::dup2(write_fd, 2);
        ::close(read_fd);
        if (trace_log != nullptr) {
            ::execle("/usr/bin/strace", "strace", "-qq", "-e", "trace=write", "-o", trace_log, exe,
                     static_cast<char*>(nullptr), envp.data());
        } else {
            ::execle(exe, exe, static_cast<char*>(nullptr), envp.data());
        }
        ::_exit(127);
    }
    ::close(write_fd);
    banner_run r;
    int ws = 0;
    auto wait_child = [&] {
        while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
    };
    // A file is read once the program is done with it; a pipe or a
    // terminal is read while it runs, up to its end.
    if (kind == stderr_kind::file) wait_child();
    r.err = read_to_end(read_fd, kind == stderr_kind::packets ? &r.packets : nullptr);
    ::close(read_fd);
    if (kind != stderr_kind::file) wait_child();
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

const std::vector<std::string> UTF8_LOCALE = {"LC_ALL=C.UTF-8"};
const std::vector<std::string> C_LOCALE = {"LC_ALL=C"};

struct program {
    const char* name;
    const char* exe;
    const char* banner = nullptr; // its text (banners.h)
    std::size_t banner_size = 0;  // bytes of its Shift_JIS form
};
const program BANNER_PROGRAMS[] = {
    {"brisel", BRISEL_EXE, BRISEL_BANNER, 138},
    {"quendal", QUENDAL_EXE, QUENDAL_BANNER, 133},
    {"varnhold", VARNHOLD_EXE, VARNHOLD_BANNER, 131},
};

// The banner as written to a file: the Shift_JIS bytes, checked byte for
// byte by Banner.FileGetsTheShiftJisText.
std::string sjis_banner(const char* exe) {
    return run_program(exe, "").err;
}

// On a file, the banner is the Shift_JIS form of its text, glibc's iconv
// the converter, and nothing goes to standard output.
TEST(Banner, FileGetsTheShiftJisText) {
    for (const program& p : BANNER_PROGRAMS) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(banner_sjis(p.banner).size(), p.banner_size);
        const run_result r = run_program(p.exe, "");
        // Standard error is a text-mode stream too: each LF reaches it as CR LF.
        EXPECT_EQ(hex_bytes{r.err}, hex_bytes{crlf(banner_sjis(p.banner))});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Banner, Utf8TerminalGetsTheConvertedBanner) {
    for (const program& p : BANNER_PROGRAMS) {
        SCOPED_TRACE(p.name);
        const std::string sjis = sjis_banner(p.exe);
        ASSERT_GT(sjis.size(), 100u);
        // glibc's converter is the oracle: the same text, CR LF kept.
        const std::string utf8 = shell_filter("iconv -f SHIFT_JIS -t UTF-8", sjis);
        const banner_run r = run_with_stderr(p.exe, stderr_kind::terminal, UTF8_LOCALE);
        EXPECT_EQ(hex_bytes{r.err}, hex_bytes{utf8});
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Banner, Utf8BannerShape) {
    const banner_run r = run_with_stderr(BRISEL_EXE, stderr_kind::terminal, UTF8_LOCALE);
    // Half-width katakana stay half-width: ｼﾌﾄ is U+FF7C U+FF8C U+FF84.
    EXPECT_NE(r.err.find("\xEF\xBD\xBC\xEF\xBE\x8C\xEF\xBE\x84"), std::string::npos);
    // The five line ends are CR LF, and no LF stands alone.
    std::size_t crlfs = 0;
    for (std::size_t i = 0; i < r.err.size(); ++i) {
        if (r.err[i] != '\n') continue;
        EXPECT_TRUE(i > 0 && r.err[i - 1] == '\r') << "LF at " << i;
        ++crlfs;
    }
    EXPECT_EQ(crlfs, 5u);
    EXPECT_TRUE(r.err.ends_with("\r\n"));
}

// Which code the banner is in, by the kind of stream and the locale.
TEST(Banner, CodeByStreamAndLocale) {
    struct {
        const char* name;
        stderr_kind kind;
        std::vector<std::string> vars;
        bool utf8;
    } const table[] = {
        {"terminal, LC_ALL UTF-8", stderr_kind::terminal, UTF8_LOCALE, true},
        {"terminal, LANG UTF-8", stderr_kind::terminal, {"LANG=C.UTF-8"}, true},
        {"terminal, LC_CTYPE UTF-8", stderr_kind::terminal, {"LANG=C", "LC_CTYPE=C.UTF-8"}, true},
        {"terminal, lower-case utf8 name", stderr_kind::terminal, {"LC_ALL=C.utf8"}, true},
        {"terminal, C locale", stderr_kind::terminal, C_LOCALE, false},
        {"terminal, no locale set", stderr_kind::terminal, {}, false},
        {"terminal, LC_ALL C over LC_CTYPE UTF-8",
         stderr_kind::terminal,
         {"LC_ALL=C", "LC_CTYPE=C.UTF-8"},
         false},
        // Named but not installed: the name tells. The variable that
        // counts is the first of LC_ALL, LC_CTYPE, LANG that is set and
        // not empty.
        {"terminal, not installed, LC_ALL UTF-8",
         stderr_kind::terminal,
         {"LC_ALL=xx_XX.UTF-8"},
         true},
        {"terminal, not installed, LANG ja_JP.UTF-8",
         stderr_kind::terminal,
         {"LANG=ja_JP.UTF-8"},
         true},
        {"terminal, not installed, LANG en_US.utf8",
         stderr_kind::terminal,
         {"LANG=en_US.utf8"},
         true},
        {"terminal, not installed, LC_CTYPE mixed case with a modifier",
         stderr_kind::terminal,
         {"LANG=C", "LC_CTYPE=xx_XX.Utf-8@euro"},
         true},
        {"terminal, not installed, LC_ALL empty",
         stderr_kind::terminal,
         {"LC_ALL=", "LC_CTYPE=", "LANG=ja_JP.UTF-8"},
         true},
        {"terminal, not installed, the character set alone",
         stderr_kind::terminal,
         {"LC_CTYPE=UTF-8"},
         true},
        {"terminal, not installed, LC_CTYPE not UTF-8 over LANG UTF-8",
         stderr_kind::terminal,
         {"LANG=ja_JP.UTF-8", "LC_CTYPE=ja_JP.eucJP"},
         false},
        {"terminal, not installed, Shift_JIS", stderr_kind::terminal, {"LC_ALL=ja_JP.SJIS"}, false},
        {"terminal, not installed, no character set",
         stderr_kind::terminal,
         {"LC_ALL=xx_XX"},
         false},
        {"terminal, not installed, UTF-8 only in the modifier",
         stderr_kind::terminal,
         {"LC_ALL=xx_XX.ISO-8859-1@UTF-8"},
         false},
        {"terminal, not installed, a longer name",
         stderr_kind::terminal,
         {"LC_ALL=xx_XX.UTF-88"},
         false},
        {"file, not installed, UTF-8", stderr_kind::file, {"LANG=ja_JP.UTF-8"}, false},
        {"file, UTF-8 locale", stderr_kind::file, UTF8_LOCALE, false},
        {"pipe, UTF-8 locale", stderr_kind::pipe, UTF8_LOCALE, false},
    };
    for (const program& p : BANNER_PROGRAMS) {
        const std::string sjis = sjis_banner(p.exe);
        const std::string utf8 = shell_filter("iconv -f SHIFT_JIS -t UTF-8", sjis);
        for (const auto& t : table) {
            SCOPED_TRACE(std::string(p.name) + ", " + t.name);
            const banner_run r = run_with_stderr(p.exe, t.kind, t.vars);
            EXPECT_EQ(hex_bytes{r.err}, hex_bytes{t.utf8 ? utf8 : sjis});
            EXPECT_EQ(r.status, 0);
        }
    }
}

// The programs without a banner write nothing to a UTF-8 terminal either.
TEST(Banner, NoBannerStaysSilentOnATerminal) {
    for (const program& p : {program{"pennick", PENNICK_EXE}, program{"dellmoor", DELLMOOR_EXE}}) {
        SCOPED_TRACE(p.name);
        const banner_run r = run_with_stderr(p.exe, stderr_kind::terminal, UTF8_LOCALE);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The banner is one write: on a pipe shared by a pipeline of filters, or a
// terminal, the banners of two programs cannot interleave. A packet socket
// as standard error shows each write as one packet.
TEST(Banner, OneWrite) {
    for (const program& p : BANNER_PROGRAMS) {
        SCOPED_TRACE(p.name);
        const banner_run r = run_with_stderr(p.exe, stderr_kind::packets, UTF8_LOCALE);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.packets, 1u);
        EXPECT_EQ(hex_bytes{r.err}, hex_bytes{sjis_banner(p.exe)});
    }
}

// The UTF-8 banner on a terminal is one write too, counted by strace.
TEST(Banner, OneWriteOnAUtf8Terminal) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    char log[] = "/tmp/banner-trace-XXXXXX";
    const int log_fd = ::mkstemp(log);
    ASSERT_GE(log_fd, 0);
    for (const program& p : BANNER_PROGRAMS) {
        SCOPED_TRACE(p.name);
        // The leak check of a sanitizer build cannot run under a tracer.
        const banner_run r = run_with_stderr(
            p.exe, stderr_kind::terminal, {"LC_ALL=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"}, log);
        ASSERT_EQ(r.status, 0);
        const int trace_fd = ::open(log, O_RDONLY | O_CLOEXEC);
        const std::string trace = read_to_end(trace_fd);
        ::close(trace_fd);
        if (trace.find("PTRACE") != std::string::npos || trace.empty())
            GTEST_SKIP() << "strace cannot trace here: " << trace;
        std::size_t writes = 0;
        for (std::size_t at = 0; (at = trace.find("write(2,", at)) != std::string::npos; ++at)
            ++writes;
        EXPECT_EQ(writes, 1u) << trace;
        const std::string utf8 = shell_filter("iconv -f SHIFT_JIS -t UTF-8", sjis_banner(p.exe));
        EXPECT_EQ(hex_bytes{r.err}, hex_bytes{utf8});
    }
    ::close(log_fd);
    ::unlink(log);
}

} // namespace
