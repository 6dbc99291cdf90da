// The system calls of the stream layer, one plain function each, so that
// what differs between systems (Linux, Windows, MS-DOS) lives in one source
// file: platform_posix.cpp, platform_windows.cpp or platform_dos.cpp.
// Descriptors are the C runtime's small integers (0, 1, 2 for the standard
// streams; DOS's handles are the same numbers); an error is the system's
// error number, turned into words by sys_error_text.
#ifndef PLATFORM_H
#define PLATFORM_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// Once, first thing in main: puts the standard streams in the state the
// filters expect (raw bytes, no translation by the system).
void sys_start();

// Reads up to n bytes (n > 0). Gives the count, 0 at the end of the input,
// or -1 with err set on failure. An interrupted call is retried; on a
// descriptor that is not ready (non-blocking) it waits until it is, without
// touching the descriptor's flags.
long sys_read(int fd, unsigned char* buf, std::size_t n, int& err);

// Writes all n bytes, retrying interrupted and short writes and waiting on
// a descriptor that is not ready. False with err set on failure; a write
// that accepts nothing is a failure too.
bool sys_write_all(int fd, const unsigned char* p, std::size_t n, int& err);

// True when fd is a terminal (a console on Windows, a character device on
// MS-DOS).
bool sys_is_terminal(int fd);

// Closes fd. False with err set when it was not open or the close failed:
// some file systems report a failed write only here.
bool sys_close(int fd, int& err);

// The system's text for an error number.
const char* sys_error_text(int err);

// True when fd is a terminal that shows UTF-8.
bool sys_terminal_shows_utf8(int fd);

// How a hint on the code of the input speaks of the converter it suggests
// (iconv) to the users of this system: what follows "with iconv" (where it
// comes from, or where to run it; "" where the system has it), and what
// joins its command to the program's (the shell's &&, which runs the
// program only after a conversion that succeeded).
struct converter_words {
    const char* where;
    const char* then;
};
const converter_words& sys_converter_words();

// When fd is a terminal that takes text as characters, whatever its code
// page (a Windows console, handed UTF-16), writes the UTF-8 text there, LF
// as CR LF, and gives true; a failure there changes nothing. Otherwise,
// and always where a terminal takes bytes (POSIX), writes nothing and gives
// false.
bool sys_write_terminal_text(int fd, const char8_t* text, std::size_t n);

// How the users of this system do what a usage text tells them: the keys
// that end input typed at a terminal, where the manual page is, the quote
// with which the shell takes a word as it stands, and how they ask a
// program for its help and write its options.
struct usage_conventions {
    const char* end_keys;      // "Ctrl-D on a line of its own"
    const char* manual_before; // the manual of prog is manual_before prog manual_after
    const char* manual_after;
    char quote;            // ' for a POSIX shell, " for cmd.exe
    bool slash_help;       // "/?" asks for the help, as --help does (DOS, Windows)
    bool options_any_case; // option words in capitals too, --HELP and -Q (DOS)
};
const usage_conventions& sys_usage_conventions();

// When fd is a pipe, raises its capacity toward bytes as far as the system
// allows; never lowers it, and failing changes nothing.
void sys_grow_pipe(int fd, std::size_t bytes);

// True when fd is a regular file.
bool sys_is_regular_file(int fd);

// True when a and b are both terminals and the same one (both consoles on
// Windows), where what is written to either shows in one place.
bool sys_same_terminal(int a, int b);

// True when a and b are both regular files and the same file.
bool sys_same_file(int a, int b);

// When fd is a regular file: its size and the current offset of fd. False
// for anything else.
bool sys_file_position(int fd, std::uint64_t& offset, std::uint64_t& size);

// Moves the offset of the regular file fd to at; false when it cannot.
bool sys_set_file_offset(int fd, std::uint64_t at);

// Reads up to n bytes of the regular file fd at offset at, leaving the
// descriptor's offset alone. Gives the count, 0 at the end of the file or
// on failure.
std::size_t sys_read_at(int fd, unsigned char* buf, std::size_t n, std::uint64_t at);

// The processors this process may run on (its affinity mask), 1 when not
// known.
unsigned sys_processors();

// Threads, for input read and output written while the loop converts, in a
// build with threads (block_ring.h: IO_THREADS) and on a system that has
// them: only platform_posix.cpp defines these, and a build without threads
// calls none of them.

// Threads are told apart by a number below SYS_THREADS, one thread of each
// at a time.
inline constexpr unsigned SYS_THREADS = 2;

// Starts run(arg) on thread id; false when none can be started, and then
// nothing runs.
bool sys_thread_start(unsigned id, void (*run)(void*), void* arg);

// Waits until thread id, started by sys_thread_start, has returned.
void sys_thread_join(unsigned id);

// Waits while word holds seen; it may also return early. sys_wake wakes
// the thread waiting on word.
void sys_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen);
void sys_wake(std::atomic<std::uint32_t>& word);

#endif
