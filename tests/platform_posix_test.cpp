// The system calls of the stream layer on this system, called directly.
#include "platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct temp_file {
    std::string path;
    temp_file() {
        char name[] = "/tmp/platform-test-XXXXXX";
        int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        path = name;
    }
    ~temp_file() { ::unlink(path.c_str()); }
};

TEST(Platform, SameFileOnlyForOneRegularFile) {
    temp_file a, b;
    int a1 = ::open(a.path.c_str(), O_RDONLY);
    int a2 = ::open(a.path.c_str(), O_WRONLY | O_APPEND);
    int b1 = ::open(b.path.c_str(), O_RDONLY);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_TRUE(sys_same_file(a1, a2));
    EXPECT_TRUE(sys_same_file(a1, a1));
    EXPECT_FALSE(sys_same_file(a1, b1));
    EXPECT_FALSE(sys_same_file(p[0], p[1]));
    EXPECT_FALSE(sys_same_file(p[0], p[0])); // one pipe, but not a file
    EXPECT_FALSE(sys_same_file(a1, 9999));   // not open
    EXPECT_TRUE(sys_is_regular_file(a1));
    EXPECT_FALSE(sys_is_regular_file(p[0]));
    EXPECT_FALSE(sys_is_regular_file(9999));
    for (int fd : {a1, a2, b1, p[0], p[1]})
        ::close(fd);
}

// Two descriptors of one terminal are the same terminal; two terminals,
// or a terminal and a file, are not.
TEST(Platform, SameTerminal) {
    int master_a = -1, a = -1, master_b = -1, b = -1;
    ASSERT_EQ(::openpty(&master_a, &a, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&master_b, &b, nullptr, nullptr, nullptr), 0);
    const int a_again = ::dup(a);
    const int file = ::open("/dev/null", O_WRONLY);
    EXPECT_TRUE(sys_same_terminal(a, a_again));
    EXPECT_FALSE(sys_same_terminal(a, b));
    EXPECT_FALSE(sys_same_terminal(a, file));
    EXPECT_FALSE(sys_same_terminal(file, file));
    for (int fd : {master_a, a, master_b, b, a_again, file})
        ::close(fd);
}

TEST(Platform, Close) {
    int err = 0;
    const int fd = ::dup(0);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(sys_close(fd, err));
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "still open";
    EXPECT_FALSE(sys_close(fd, err));
    EXPECT_EQ(err, EBADF);
    err = 0;
    EXPECT_FALSE(sys_close(9999, err));
    EXPECT_EQ(err, EBADF);
    EXPECT_STRNE(sys_error_text(EBADF), "");
}

TEST(Platform, GrowPipeRaisesNeverLowers) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const int before = ::fcntl(p[1], F_GETPIPE_SZ);
    ASSERT_GT(before, 0);
    sys_grow_pipe(p[1], 1); // asks less than it has
    EXPECT_EQ(::fcntl(p[1], F_GETPIPE_SZ), before);
    // More than the system allows an unprivileged process: it still gets
    // as much as it may have, and at least what it had.
    sys_grow_pipe(p[1], std::size_t{1} << 40);
    const int after = ::fcntl(p[1], F_GETPIPE_SZ);
    EXPECT_GE(after, before);
    if (::geteuid() != 0) {
        FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r");
        if (f != nullptr) {
            long max = 0;
            if (std::fscanf(f, "%ld", &max) == 1 && max >= before) {
                EXPECT_GE(after, max / 2);
            }
            std::fclose(f);
        }
    }
    sys_grow_pipe(p[1], 262144);
    EXPECT_GE(::fcntl(p[1], F_GETPIPE_SZ), after);
    // A regular file is left alone without an error.
    temp_file t;
    int fd = ::open(t.path.c_str(), O_RDONLY);
    sys_grow_pipe(fd, 1 << 20);
    ::close(fd);
    ::close(p[0]);
    ::close(p[1]);
}

TEST(Platform, GrowPipeToAnExactSize) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    sys_grow_pipe(p[0], 262144);
    EXPECT_EQ(::fcntl(p[0], F_GETPIPE_SZ), 262144);
    ::close(p[0]);
    ::close(p[1]);
}

// A non-blocking pipe: a read of an empty pipe and a write to a full one
// wait instead of failing, and the flags stay as they were.
TEST(Platform, NonBlockingPipeWaits) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
    const std::size_t total = 1 << 20; // far more than the pipe holds
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(p[1]);
        static unsigned char buf[4096];
        std::size_t got = 0;
        unsigned long sum = 0;
        int err = 0;
        for (long r; (r = sys_read(p[0], buf, sizeof buf, err)) > 0;) {
            for (long i = 0; i < r; ++i)
                sum += buf[i] * ((got + static_cast<std::size_t>(i)) % 7 + 1);
            got += static_cast<std::size_t>(r);
            ::usleep(100); // slower than the writer
        }
        const bool flags_kept = (::fcntl(p[0], F_GETFL) & O_NONBLOCK) != 0;
        unsigned long want = 0;
        for (std::size_t i = 0; i < total; ++i)
            want += (i % 251) * (i % 7 + 1);
        std::_Exit(got == total && sum == want && flags_kept ? 0 : 1);
    }
    ::close(p[0]);
    static unsigned char data[total];
    for (std::size_t i = 0; i < total; ++i)
        data[i] = static_cast<unsigned char>(i % 251);
    int err = 0;
    EXPECT_TRUE(sys_write_all(p[1], data, total, err)) << sys_error_text(err);
    EXPECT_NE(::fcntl(p[1], F_GETFL) & O_NONBLOCK, 0);
    ::close(p[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Platform, WriteToAGoneReaderFails) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);
    ::signal(SIGPIPE, SIG_IGN);
    const unsigned char b[1] = {'x'};
    int err = 0;
    EXPECT_FALSE(sys_write_all(p[1], b, 1, err));
    EXPECT_EQ(err, EPIPE);
    ::signal(SIGPIPE, SIG_DFL);
    ::close(p[1]);
}

// The position and the reads at an offset that the report of data after a
// Ctrl-Z uses: only for a regular file, and the offset stays where it was.
TEST(Platform, FilePositionAndReadAt) {
    temp_file f;
    int w = ::open(f.path.c_str(), O_WRONLY);
    ASSERT_EQ(::write(w, "0123456789", 10), 10);
    ::close(w);
    int fd = ::open(f.path.c_str(), O_RDONLY);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    std::uint64_t offset = 0, size = 0;
    EXPECT_TRUE(sys_file_position(fd, offset, size));
    EXPECT_EQ(offset, 4U);
    EXPECT_EQ(size, 10U);
    unsigned char buf[16] = {};
    EXPECT_EQ(sys_read_at(fd, buf, 3, 7), 3U);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "789");
    EXPECT_EQ(sys_read_at(fd, buf, sizeof buf, 10), 0U); // at the end
    EXPECT_EQ(sys_read_at(fd, buf, sizeof buf, 8), 2U);  // a short read at the end
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);
    ::close(fd);

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_FALSE(sys_file_position(p[0], offset, size));
    EXPECT_EQ(sys_read_at(p[0], buf, sizeof buf, 0), 0U);
    ::close(p[0]);
    ::close(p[1]);
}

} // namespace
