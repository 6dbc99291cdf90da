// The stream layer's system calls on Linux and other POSIX systems.
#include "platform.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#endif

namespace {

// Waits until fd is ready for events. A descriptor left non-blocking by
// whoever shares it says EAGAIN instead of waiting; its flags belong to
// every process that holds it, so the wait happens here instead. False with
// err set when even the wait fails.
bool wait_ready(int fd, short events, int& err) {
    pollfd p{fd, events, 0};
    for (;;) {
        if (::poll(&p, 1, -1) >= 0) return true; // ready, or an error the next call reports
        if (errno != EINTR) {
            err = errno;
            return false;
        }
    }
}

bool not_ready(int e) {
    return e == EAGAIN || e == EWOULDBLOCK;
}

bool is_utf8_codeset(const char* set, std::size_t len) {
    return (len == 5 && ::strncasecmp(set, "UTF-8", 5) == 0) ||
           (len == 4 && ::strncasecmp(set, "UTF8", 4) == 0);
}

// True when the name of a locale (ja_JP.UTF-8, en_US.utf8@euro, or the
// character set alone, UTF-8) names the UTF-8 character set.
bool locale_names_utf8(const char* name) {
    const char* dot = std::strchr(name, '.');
    const char* set = dot != nullptr ? dot + 1 : name;
    return is_utf8_codeset(set, std::strcspn(set, "@"));
}

} // namespace

void sys_start() {}

long sys_read(int fd, unsigned char* buf, std::size_t n, int& err) {
    for (;;) {
        const ssize_t r = ::read(fd, buf, n);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR) continue;
        if (not_ready(errno)) {
            if (!wait_ready(fd, POLLIN, err)) return -1;
            continue;
        }
        err = errno;
        return -1;
    }
}

bool sys_write_all(int fd, const unsigned char* p, std::size_t n, int& err) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w == 0) {
            // Nothing taken and no reason given: trying again could go on
            // for ever.
            err = EIO;
            return false;
        }
        if (errno == EINTR) continue;
        if (not_ready(errno)) {
            if (!wait_ready(fd, POLLOUT, err)) return false;
            continue;
        }
        err = errno;
        return false;
    }
    return true;
}

bool sys_is_terminal(int fd) {
    return ::isatty(fd) != 0;
}

bool sys_close(int fd, int& err) {
    // Interrupted, the descriptor is closed all the same (Linux); trying
    // again could close another that has its number by then.
    if (::close(fd) == 0 || errno == EINTR) return true;
    err = errno;
    return false;
}

const char* sys_error_text(int err) {
    return std::strerror(err);
}

bool sys_terminal_shows_utf8(int fd) {
    if (::isatty(fd) == 0) return false;
    // The filters run in the "C" locale; the user's is looked at only here
    // and the "C" locale is put back, so nothing else changes.
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        // The locale is not installed here (ja_JP.UTF-8 on a system with
        // only C.UTF-8), but the terminal shows what its name says. The
        // variable that counts is the one setlocale looked at.
        static constexpr const char* VARS[] = {"LC_ALL", "LC_CTYPE", "LANG"};
        for (const char* var : VARS) {
            const char* v = std::getenv(var);
            if (v != nullptr && *v != '\0') return locale_names_utf8(v);
        }
        return false;
    }
    const char* codeset = ::nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr && is_utf8_codeset(codeset, std::strlen(codeset));
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

const converter_words& sys_converter_words() {
    static constexpr converter_words posix{"", " && "};
    return posix;
}

bool sys_write_terminal_text(int, const char8_t*, std::size_t) {
    return false; // a terminal here takes bytes
}

const usage_conventions& sys_usage_conventions() {
    // Options are words of their own, in lower case; "/?" is a file name.
    static constexpr usage_conventions posix{
        "Ctrl-D on a line of its own", "man 1 ", "", '\'', false, false};
    return posix;
}

void sys_grow_pipe(int fd, std::size_t bytes) {
#ifdef F_SETPIPE_SZ
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int now = ::fcntl(fd, F_GETPIPE_SZ);
    if (now < 0) return;
    const std::size_t cur = static_cast<std::size_t>(now);
    if (bytes > (1u << 30)) bytes = 1u << 30;
    // The largest size allowed to an unprivileged process is set by
    // /proc/sys/fs/pipe-max-size; asking more fails with EPERM, so each
    // smaller power of two is tried down to the size the pipe has.
    std::size_t size = bytes;
    while (size > cur) {
        if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) return;
        std::size_t pow2 = 1;
        while (pow2 * 2 < size)
            pow2 *= 2;
        size = pow2;
    }
#else
    (void)fd;
    (void)bytes;
#endif
}

bool sys_is_regular_file(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool sys_same_file(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) &&
           S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool sys_same_terminal(int a, int b) {
    struct stat sa, sb;
    return ::isatty(a) != 0 && ::isatty(b) != 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
           sa.st_rdev == sb.st_rdev;
}

bool sys_file_position(int fd, std::uint64_t& offset, std::uint64_t& size) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    const off_t now = ::lseek(fd, 0, SEEK_CUR);
    if (now < 0) return false;
    offset = static_cast<std::uint64_t>(now);
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool sys_set_file_offset(int fd, std::uint64_t at) {
    return ::lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0;
}

std::size_t sys_read_at(int fd, unsigned char* buf, std::size_t n, std::uint64_t at) {
    for (;;) {
        const ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? 0 : static_cast<std::size_t>(r);
    }
}

unsigned sys_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
}

namespace {

// The threads of sys_thread_start and what each runs.
struct started_thread {
    pthread_t id;
    void (*run)(void*);
    void* arg;
};
started_thread threads[SYS_THREADS];

void* thread_main(void* t) {
    const started_thread& self = *static_cast<const started_thread*>(t);
    self.run(self.arg);
    return nullptr;
}

} // namespace

bool sys_thread_start(unsigned id, void (*run)(void*), void* arg) {
    started_thread& t = threads[id];
    t.run = run;
    t.arg = arg;
    return ::pthread_create(&t.id, nullptr, thread_main, &t) == 0;
}

void sys_thread_join(unsigned id) {
    ::pthread_join(threads[id].id, nullptr);
}

#if defined(__linux__)
// The futex itself rather than std::atomic::wait, whose libstdc++ version
// pulled 1.4 MiB into each program.
// A futex, with a count of the threads waiting on it, so that a wake with
// nobody asleep on the word costs no system call. The counts are kept by
// the word's address in a few slots: two words that share one only cost a
// wake of nobody. The waiter counts itself before it looks at the word, the
// waker looks at the count after it has changed the word; with both in one
// order (seq_cst) one of them sees the other.
namespace {
constexpr std::size_t WAITER_SLOTS = 16;
std::atomic<unsigned> waiters[WAITER_SLOTS];
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex is the word itself");

std::atomic<unsigned>& waiters_of(const std::atomic<std::uint32_t>& word) {
    return waiters[reinterpret_cast<std::uintptr_t>(&word) / sizeof word % WAITER_SLOTS];
}
} // namespace

void sys_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    std::atomic<unsigned>& count = waiters_of(word);
    count.fetch_add(1, std::memory_order_seq_cst);
    // The kernel sleeps only while the word still holds seen.
    if (word.load(std::memory_order_seq_cst) == seen)
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen,
                  nullptr, nullptr, 0);
    count.fetch_sub(1, std::memory_order_relaxed);
}

void sys_wake(std::atomic<std::uint32_t>& word) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (waiters_of(word).load(std::memory_order_relaxed) != 0)
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1,
                  nullptr, nullptr, 0);
}
#else
void sys_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    word.wait(seen, std::memory_order_acquire);
}

void sys_wake(std::atomic<std::uint32_t>& word) {
    word.notify_one();
}
#endif
