// The text-mode standard streams of a filter.
//
// Input: bytes are read in blocks and translated once per block, so the
// per-byte read is a pointer compare and a load. A Ctrl-Z (0x1A) ends the
// input. The byte filters drop a CR only when an LF follows it (looking one
// byte ahead across blocks); the line filter drops every CR.
//
// Output: an LF is written as CR LF, every other byte unchanged, nothing is
// added at the end. Output to a terminal is unbuffered; to anything else it
// is collected and written a block at a time. A failed write reports
// "prog: write error: reason" on standard error and ends the process with
// status 1; a failed read ends the input, and filter_exit reports it.
#ifndef FILTER_STREAM_H
#define FILTER_STREAM_H

#include <cstddef>
#include <cstdint>
#include <span>

// Size of one input read and of the output buffer. Changes no output byte.
inline constexpr std::size_t STREAM_BLOCK = 65536;
// Room past the output limit, so a caller may hand over a few bytes after
// the check for space.
inline constexpr std::size_t OUT_SLACK = 64;

inline constexpr unsigned char CTRL_Z = 0x1A;

enum class cr_rule : unsigned char {
    before_lf, // a CR is dropped only when an LF follows it
    every,     // every CR is dropped
};

struct in_stream {
    const unsigned char* cur; // next byte to deliver
    const unsigned char* end; // end of the translated bytes of this block
    int fd;
    int error;    // errno of a failed read, 0 if none
    bool ended;   // end of file, Ctrl-Z or a failed read: nothing more is read
    bool cr_held; // the last block ended with a CR whose next byte is not yet known
    cr_rule rule;
    std::size_t block;      // bytes asked of one read, 1..STREAM_BLOCK
    std::uint64_t raw_read; // bytes read from fd so far
    std::int64_t ctrl_z_at; // bytes read from fd before the Ctrl-Z that ended the input, or -1
    unsigned char buf[STREAM_BLOCK + 1];

    // The next byte, 0..255, or -1 once the input has ended.
    int get() { return cur != end ? *cur++ : refill_get(); }

    // Makes the next block available; false at the end of the input.
    bool refill();
    int refill_get() { return refill() ? *cur++ : -1; }
};

void in_open(in_stream& in, int fd, cr_rule rule, std::size_t block = STREAM_BLOCK);

// Reads bytes up to and including the next LF, but at most max; a 0x00 is
// an ordinary byte. Returns the count, 0 only at the end of the input.
std::size_t in_read_chunk(in_stream& in, unsigned char* dst, std::size_t max);

struct out_stream {
    std::size_t len;   // bytes waiting in buf
    std::size_t limit; // flush once len reaches it: 1 to a terminal, STREAM_BLOCK otherwise
    int fd;
    const char* prog; // for the diagnostics
    unsigned char buf[STREAM_BLOCK + OUT_SLACK];

    // Hands over one byte; an LF goes out as CR LF.
    void put(unsigned char c) {
        if (c == '\n') buf[len++] = '\r';
        buf[len++] = c;
        if (len >= limit) flush();
    }

    // Writes what is waiting; on failure reports and ends the process.
    void flush();

    // For a loop that writes buf through a pointer o of its own: once o
    // has reached mark, writes out what is waiting. Gives the position to
    // go on from: o itself, or buf after the flush.
    unsigned char* flush_past(unsigned char* o, const unsigned char* mark) {
        if (o < mark) return o;
        len = static_cast<std::size_t>(o - buf);
        flush();
        return buf;
    }
};

void out_open(out_stream& out, int fd, const char* prog);

// Writes each string to standard error in one write, LF as CR LF. A
// failure there changes nothing.
void write_banner(std::span<const char* const> strings);

// True when standard error is a terminal and the character set of the
// user's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool stderr_shows_utf8();

// Writes the same banner in one of two codes: the UTF-8 strings when
// stderr_shows_utf8(), the Shift_JIS strings otherwise (a file, a pipe, or
// a terminal in another locale gets the Shift_JIS bytes unchanged). Either
// way each LF goes out as CR LF.
void write_banner(std::span<const char* const> sjis, std::span<const char8_t* const> utf8);

// "prog: what: reason" and a line end on standard error.
void report_error(const char* prog, const char* what, int err);

// After an input that ended at a Ctrl-Z: when the input is a regular file
// and the bytes after the Ctrl-Z are not all Ctrl-Z, says on standard error
// where the Ctrl-Z stands (line and byte offset in the file) and how many
// bytes after it were not read. Nothing otherwise; nothing is possible in a
// pipe.
void report_ctrl_z_end(const in_stream& in, const char* prog);

// The end of a run: flushes standard output, reports a failed read, and
// gives the exit status (1 after an I/O failure, status otherwise). After
// a normal end (status 0) it reports unread data after a Ctrl-Z.
int filter_exit(in_stream& in, out_stream& out, int status);

#endif
