#include "filter_stream.h"

#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_all_stderr(const unsigned char* p, std::size_t n) {
    int err = 0;
    (void)sys_write_all(2, p, n, err); // on failure nowhere is left to report to
}

// Drops CRs in place by the rule and returns the new length. Under
// before_lf a CR that is the last byte is kept: its next byte is unknown.
std::size_t drop_crs(unsigned char* p, std::size_t n, cr_rule rule) {
    unsigned char* cr = static_cast<unsigned char*>(std::memchr(p, '\r', n));
    if (cr == nullptr) return n;
    unsigned char* const end = p + n;
    unsigned char* dst = cr;
    unsigned char* src = cr;
    for (;;) {
        // src is at a CR; the bytes up to the next CR move down as a block.
        if (!(rule == cr_rule::every || (src + 1 != end && src[1] == '\n'))) *dst++ = '\r';
        ++src;
        unsigned char* next = static_cast<unsigned char*>(
            std::memchr(src, '\r', static_cast<std::size_t>(end - src)));
        const std::size_t seg = static_cast<std::size_t>((next ? next : end) - src);
        std::memmove(dst, src, seg);
        dst += seg;
        src += seg;
        if (next == nullptr) return static_cast<std::size_t>(dst - p);
    }
}

} // namespace

void in_open(in_stream& in, int fd, cr_rule rule, std::size_t block) {
    sys_grow_pipe(fd, PIPE_CAPACITY);
    in.buf = in.blocks[0] + IN_DATA;
    in.cur = in.end = in.buf;
    in.fd = fd;
    in.error = 0;
    in.ended = false;
    in.cr_held = false;
    in.rule = rule;
    in.raw_read = 0;
    in.ctrl_z_at = -1;
    in.read_past_ctrl_z = false;
    std::uint64_t size = 0;
    in.start = 0;
    in.in_file = sys_file_position(fd, in.start, size);
    in.block = block < 1 ? 1 : block > STREAM_BLOCK ? STREAM_BLOCK : block;
    in.buf_offset = in.start;
    in.report = input_report{};
    // A terminal is read as the user types; smaller reads than a block are
    // a test's.
    in.may_read_ahead =
        IN_BLOCKS > 1 && in.block == STREAM_BLOCK && !sys_is_terminal(fd) && sys_processors() > 1;
    in.waits = !sys_is_regular_file(fd);
    in.reading_ahead = false;
    in.overlap_at = in.in_file && size >= in.start && size - in.start >= OVERLAP_SIZE
                        ? 0
                        : std::uint64_t{OVERLAP_AFTER} * STREAM_BLOCK;
}

namespace {

constexpr unsigned WRITER_THREAD = 0;
constexpr unsigned READER_THREAD = 1;
// Where the reader's first block goes: after blocks[0], into which the
// loop itself has read before it starts.
constexpr std::size_t READER_FIRST = 1 % IN_BLOCKS;

// True when a read that gave r bytes at p is the last: the end of the
// input, a failure or a Ctrl-Z.
bool last_read(const unsigned char* p, long r) {
    return r <= 0 || std::memchr(p, CTRL_Z, static_cast<std::size_t>(r)) != nullptr;
}

// The reader thread: block k goes to blocks[READER_FIRST + k] once the loop has
// begun block k + 1 - IN_BLOCKS, the one before it there.
void read_blocks(void* stream) {
    in_stream& in = *static_cast<in_stream*>(stream);
    for (std::uint32_t k = 0;; ++k) {
        for (std::uint32_t u; k + 1 >= (u = in.in_use.load(std::memory_order_acquire)) + IN_BLOCKS;)
            sys_wait(in.in_use, u);
        if (in.stop.load(std::memory_order_acquire)) return;
        const std::size_t at = (READER_FIRST + k) % IN_BLOCKS;
        int err = 0;
        const long r = sys_read(in.fd, in.blocks[at] + IN_DATA, in.block, err);
        const bool last = last_read(in.blocks[at] + IN_DATA, r);
        in.counts[at] = r;
        in.errors[at] = err;
        in.lasts[at] = last;
        in.filled.store(k + 1, std::memory_order_release);
        sys_wake(in.filled);
        if (last) return;
    }
}

// Starts the reader after a read of the loop's own, into blocks[0], which
// the loop goes on delivering: the reader's first block goes after it.
void start_reader(in_stream& in) {
    in.taken = 0;
    in.filled.store(0, std::memory_order_relaxed);
    in.in_use.store(0, std::memory_order_relaxed);
    in.stop.store(false, std::memory_order_relaxed);
    in.reading_ahead = sys_thread_start(READER_THREAD, read_blocks, &in);
    if (!in.reading_ahead) in.may_read_ahead = false;
}

// The next read of the input into one of the blocks, at IN_DATA (after
// the room for a held CR): by the loop itself, or the reader's next block.
// Gives the block; no_ctrl_z tells that the reader has looked for a
// Ctrl-Z in it and found none.
unsigned char* next_read(in_stream& in, long& r, int& err, bool& no_ctrl_z) {
    no_ctrl_z = false;
    if (!in.reading_ahead) {
        unsigned char* const b = in.blocks[0];
        r = sys_read(in.fd, b + IN_DATA, in.block, err);
        // The look for a Ctrl-Z only once the reader is due: fill looks
        // again anyway.
        if (in.may_read_ahead && r > 0 &&
            in.raw_read + static_cast<std::uint64_t>(r) >= in.overlap_at &&
            !last_read(b + IN_DATA, r))
            start_reader(in);
        return b;
    }
    // Begins block taken: the one before it is free for the reader.
    const std::uint32_t k = in.taken++;
    in.in_use.store(k + 1, std::memory_order_seq_cst);
    if (k + 1 + IN_BLOCKS - in.filled.load(std::memory_order_seq_cst) >= RING_WAKE + 1)
        sys_wake(in.in_use);
    for (std::uint32_t f; (f = in.filled.load(std::memory_order_acquire)) <= k;)
        sys_wait(in.filled, f);
    const std::size_t at = (READER_FIRST + k) % IN_BLOCKS;
    unsigned char* const b = in.blocks[at];
    r = in.counts[at];
    err = in.errors[at];
    if (in.lasts[at]) {
        sys_thread_join(READER_THREAD); // it has ended after this read
        in.reading_ahead = false;
        in.may_read_ahead = false;
    } else {
        no_ctrl_z = true;
    }
    return b;
}

} // namespace

void in_close(in_stream& in) {
    if (!in.reading_ahead) return;
    in.stop.store(true, std::memory_order_release);
    in.in_use.store(in.taken + IN_BLOCKS, std::memory_order_release);
    sys_wake(in.in_use);
    // A read of a pipe may wait for ever: the reader, told to stop, ends
    // after it or with the process. A read of a file ends soon, and what
    // it read ahead goes back: a command after this one on the same file
    // starts where the loop stopped, as without the reader.
    if (!in.waits) {
        sys_thread_join(READER_THREAD);
        if (in.in_file) sys_set_file_offset(in.fd, in.start + in.raw_read);
    }
    in.reading_ahead = false;
    in.may_read_ahead = false;
}

// One read into the buffer, after a CR held from the last block; the
// block cut at a Ctrl-Z, translated when translate is set. A CR that ends
// the block while the input goes on is held for the next one: under
// every the CR is gone already, under before_lf it waits to tell whether
// an LF follows, and as read it waits so that the next byte of every CR
// but the last is in the same block.
bool in_stream::fill(bool translate) {
    while (!ended) {
        int err = 0;
        long r = 0;
        bool no_ctrl_z = false;
        unsigned char* const b = next_read(*this, r, err, no_ctrl_z);
        std::size_t start = 0;
        if (cr_held) {
            b[IN_DATA - 1] = '\r';
            start = 1;
            cr_held = false;
        }
        buf = b + IN_DATA - start;
        std::size_t n = 0;
        if (r < 0) {
            error = err;
            ended = true;
        } else if (r == 0) {
            ended = true;
        } else {
            n = static_cast<std::size_t>(r);
        }
        buf_offset = this->start + raw_read - start;
        raw_read += n;
        if (const void* z = no_ctrl_z ? nullptr : std::memchr(buf + start, CTRL_Z, n)) {
            const std::size_t got = n;
            n = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - (buf + start));
            ctrl_z_at = static_cast<std::int64_t>(raw_read - (got - n));
            // What came with it in this read; nothing more is read.
            for (std::size_t i = start + n + 1; i < start + got && !read_past_ctrl_z; ++i)
                read_past_ctrl_z = buf[i] != CTRL_Z;
            ended = true;
        }
        std::size_t total = translate ? drop_crs(buf, start + n, rule) : start + n;
        if (!ended && total > 0 && buf[total - 1] == '\r') {
            cr_held = true;
            --total;
        }
        if (total > 0) {
            cur = buf;
            end = buf + total;
            return true;
        }
    }
    cur = end = buf;
    return false;
}

std::size_t in_read_chunk(in_stream& in, unsigned char* dst, std::size_t max) {
    std::size_t n = 0;
    while (n < max) {
        if (in.cur == in.end && !in.refill()) break;
        std::size_t avail = static_cast<std::size_t>(in.end - in.cur);
        if (avail > max - n) avail = max - n;
        const void* lf = std::memchr(in.cur, '\n', avail);
        std::size_t take =
            lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - in.cur) + 1
               : avail;
        std::memcpy(dst + n, in.cur, take);
        in.cur += take;
        n += take;
        if (lf) break;
    }
    return n;
}

void out_open(out_stream& out, int fd, const char* prog) {
    sys_grow_pipe(fd, PIPE_CAPACITY);
    out.len = 0;
    out.fd = fd;
    out.prog = prog;
    const bool terminal = sys_is_terminal(fd);
    out.limit = terminal ? 1 : STREAM_BLOCK;
    // A terminal is written as converted; on one processor the writes
    // would only take turns with the conversion.
    out.may_overlap = OUT_BLOCKS > 1 && !terminal && sys_processors() > 1;
    out.overlapped = false;
    out.sent = 0;
    out.overlap_at = OVERLAP_AFTER;
    out.fill = 0;
    out.buf = out.blocks[0];
    out.line_open = false;
}

namespace {

// The n bytes at p to the output, or the report and the end of the process.
void write_or_exit(const out_stream& out, const unsigned char* p, std::size_t n) {
    int err = 0;
    if (!sys_write_all(out.fd, p, n, err)) {
        report_error(out.prog, "write error", err);
        std::_Exit(1);
    }
}

// The writer thread: each block handed to it, in turn, until one of no
// bytes. A failed write ends the process there, so no later block is
// written.
void write_blocks(void* stream) {
    out_stream& out = *static_cast<out_stream*>(stream);
    for (std::uint32_t k = 0;; ++k) {
        while (out.handed.load(std::memory_order_acquire) == k)
            sys_wait(out.handed, k);
        const std::size_t at = (out.first + k) % OUT_BLOCKS;
        const std::size_t n = out.lens[at];
        if (n == 0) return;
        write_or_exit(out, out.blocks[at], n);
        out.written.store(k + 1, std::memory_order_release);
        sys_wake(out.written);
    }
}

// Hands the n bytes of the block being filled to the writer thread and
// makes the next block the one to fill, once the writer is done with it.
void hand_over(out_stream& out, std::size_t n) {
    out.lens[out.fill] = n;
    const std::uint32_t handed = out.handed.load(std::memory_order_relaxed) + 1;
    out.handed.store(handed, std::memory_order_seq_cst);
    if (n == 0 || handed - out.written.load(std::memory_order_seq_cst) >= RING_WAKE)
        sys_wake(out.handed);
    out.fill = (out.fill + 1) % OUT_BLOCKS;
    // The block to fill was handed OUT_BLOCKS blocks ago.
    for (std::uint32_t w; handed - (w = out.written.load(std::memory_order_acquire)) >= OUT_BLOCKS;)
        sys_wait(out.written, w);
    out.buf = out.blocks[out.fill];
}

void start_writer(out_stream& out) {
    out.first = out.fill;
    out.handed.store(0, std::memory_order_relaxed);
    out.written.store(0, std::memory_order_relaxed);
    out.overlapped = sys_thread_start(WRITER_THREAD, write_blocks, &out);
    if (!out.overlapped) out.may_overlap = false;
}

} // namespace

void overlap_as_input(out_stream& out, const in_stream& in) {
    out.overlap_at = static_cast<std::uint32_t>(in.overlap_at / STREAM_BLOCK);
}

void out_stream::send() {
    if (len == 0) return;
    line_open = buf[len - 1] != '\n';
    if (overlapped) {
        hand_over(*this, len);
    } else {
        write_or_exit(*this, buf, len);
        if (may_overlap && ++sent >= overlap_at) start_writer(*this);
    }
    len = 0;
}

void out_stream::nudge() {
    if (overlapped &&
        handed.load(std::memory_order_relaxed) != written.load(std::memory_order_acquire))
        sys_wake(handed);
}

void out_stream::flush() {
    send();
    if (!overlapped) return;
    // A block of no bytes ends the writer once it has written the rest.
    hand_over(*this, 0);
    sys_thread_join(WRITER_THREAD);
    overlapped = false;
    sent = 0;
}

void out_stream::flush_block() {
    if (len < STREAM_BLOCK) return;
    const std::size_t rest = len - STREAM_BLOCK;
    const unsigned char* const full = buf;
    len = STREAM_BLOCK;
    send();
    // The writer only reads the block before this tail.
    std::memcpy(buf, full + STREAM_BLOCK, rest);
    len = rest;
}

namespace {

// The strings joined, LF as CR LF, and written to standard error in one
// write, so that the banners of programs sharing a terminal do not mix.
// Only a banner longer than the buffer would take more writes.
template <class Char> void write_joined(std::span<const Char* const> strings) {
    unsigned char text[4096];
    std::size_t n = 0;
    for (const Char* s : strings) {
        for (; *s != 0; ++s) {
            if (n + 2 > sizeof text) {
                write_all_stderr(text, n);
                n = 0;
            }
            if (*s == '\n') text[n++] = '\r';
            text[n++] = static_cast<unsigned char>(*s);
        }
    }
    write_all_stderr(text, n);
}

// The UTF-8 strings joined and handed as text, in one write, to standard
// error when it is a terminal that takes text as characters (a Windows
// console, which then shows them whatever its code page); false, with
// nothing written, when it is not. Only a banner longer than the buffer
// would take more writes, each ending before a character.
bool write_terminal_joined(std::span<const char8_t* const> strings) {
    char8_t text[4096];
    std::size_t n = 0;
    bool first = true;
    for (const char8_t* s : strings) {
        for (; *s != 0; ++s) {
            if (n + 4 > sizeof text && (*s & 0xC0) != 0x80) {
                if (!sys_write_terminal_text(2, text, n) && first) return false;
                first = false;
                n = 0;
            }
            text[n++] = *s;
        }
    }
    return sys_write_terminal_text(2, text, n) || !first;
}

// "prog: what" and "reason" after ": " if there is one, as one line of
// standard error. A diagnostic line ends in LF alone, as it does for every
// other program that writes to the same log or terminal.
void report(const char* prog, const char* what, const char* reason) {
    unsigned char msg[512];
    std::size_t n = 0;
    auto add = [&](const char* s) {
        for (; *s != '\0' && n < sizeof msg - 1; ++s)
            msg[n++] = static_cast<unsigned char>(*s);
    };
    add(prog);
    add(": ");
    add(what);
    if (reason != nullptr) {
        add(": ");
        add(reason);
    }
    msg[n++] = '\n';
    write_all_stderr(msg, n);
}

} // namespace

void write_banner(std::span<const char* const> strings) {
    write_joined(strings);
}

bool stderr_shows_utf8() {
    return sys_terminal_shows_utf8(2);
}

void write_banner(std::span<const char* const> sjis, std::span<const char8_t* const> utf8) {
    if (write_terminal_joined(utf8)) return;
    if (stderr_shows_utf8())
        write_joined(utf8);
    else
        write_joined(sjis);
}

void report_error(const char* prog, const char* what, int err) {
    report(prog, what, sys_error_text(err));
}

bool refuse_same_file(const in_stream& in, const out_stream& out) {
    if (!sys_same_file(in.fd, out.fd)) return false;
    // After prog < f > f the shell has emptied f before the program ran.
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    const bool empty = sys_file_position(in.fd, at, size) && size == 0;
    report(out.prog,
           empty ? "input file is output file (now empty: a > before its name empties the file "
                   "before the program starts)"
                 : "input file is output file",
           nullptr);
    return true;
}

namespace {

bool input_reported = false;

// Set by filter_exit: the next report is to begin with an LF of its own.
bool report_starts_line = false;

// "(first on line L, at byte offset N)" and the like.
int add_place(char* t, std::size_t room, const char* lead, std::uint64_t line,
              std::uint64_t offset) {
    return std::snprintf(
        t, room, line != 0 ? "(%son line %llu, at byte offset %llu)" : "(%sat byte offset %llu)",
        lead, static_cast<unsigned long long>(line != 0 ? line : offset),
        static_cast<unsigned long long>(offset));
}

} // namespace

bool unexpected_input_reported() {
    return input_reported;
}

void report_line(const char* prog, const char* text) {
    input_reported = true;
    char line[512];
    const char* lf = report_starts_line ? "\n" : "";
    report_starts_line = false;
    const int n = std::snprintf(line, sizeof line, "%s%s: %s\n", lf, prog, text);
    if (n > 0) {
        const std::size_t len = std::min(static_cast<std::size_t>(n), sizeof line - 1);
        line[len - 1] = '\n'; // a line cut off still ends
        write_all_stderr(reinterpret_cast<const unsigned char*>(line), len);
    }
}

namespace {

// The line of the place at offset. The loop gives line counted from where
// it began to read, so the lines of the file before that (lines) are
// added; where it counted none (0, a regular file), it is read from the
// file. 0 when not known.
std::uint64_t line_of_place(const in_stream& in, std::uint64_t line, std::uint64_t offset,
                            std::uint64_t lines) {
    if (line != 0) return lines + line;
    return in.in_file ? line_in_file(in, offset) : 0;
}

// "text: C (first on line L, at byte offset N)".
void report_codes(const char* prog, const char* text, const code_count& c, const in_stream& in,
                  std::uint64_t lines) {
    if (c.count == 0 || text == nullptr) return;
    char t[400];
    int n = std::snprintf(t, sizeof t, "%s: %llu ", text, static_cast<unsigned long long>(c.count));
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof t) return;
    add_place(t + n, sizeof t - static_cast<std::size_t>(n), "first ",
              line_of_place(in, c.first_line, c.first_offset, lines), c.first_offset);
    report_line(prog, t);
}

// "text (on line L, at byte offset N)".
void report_at(const char* prog, const char* text, std::uint64_t line, std::uint64_t offset,
               const in_stream& in, std::uint64_t lines) {
    char t[400];
    int n = std::snprintf(t, sizeof t, "%s ", text);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof t) return;
    add_place(t + n, sizeof t - static_cast<std::size_t>(n), "",
              line_of_place(in, line, offset, lines), offset);
    report_line(prog, t);
}

} // namespace

void report_input(const char* prog, const in_stream& in) {
    const input_report& r = in.report;
    const bool any = r.bad.count != 0 || r.no_row.count != 0 || r.empty_row.count != 0 ||
                     r.misfit.count != 0 || r.byte_dropped || r.syntax_error || r.quote_left_open;
    // The lines of the file before the first byte read, when there are
    // reports with lines to give.
    const std::uint64_t lines = any ? lines_before_start(in) : 0;
    report_codes(prog, r.bad_codes_text, r.bad, in, lines);
    report_codes(prog, r.no_row_text, r.no_row, in, lines);
    report_codes(prog, r.empty_row_text, r.empty_row, in, lines);
    report_codes(prog, r.misfit_text, r.misfit, in, lines);
    if (r.byte_dropped && r.dropped_text != nullptr)
        report_at(prog, r.dropped_text, r.dropped_line, r.dropped_offset, in, lines);
    if (r.syntax_error)
        report_at(prog, "syntax error: a kana escape needs two hexadecimal digits after \\x",
                  r.syntax_line, r.syntax_offset, in, lines);
    if (r.quote_left_open)
        report_at(prog,
                  "the input ended inside a string: it holds an odd number of double quotes (one "
                  "in a character constant or a comment, say), so those after that one were taken "
                  "the wrong way round; the last, which opened the string, is",
                  r.quote_line, r.quote_offset, in, lines);
    const code_evidence& e = r.evidence;
    const bool shift_coded = (e.checks & UNTIL_KANJI_IN) != 0; // the input is to be shift-coded JIS
    const char* const expected = shift_coded ? "shift-coded JIS" : "Shift_JIS";
    const char* const verb = shift_coded ? "convert it with" : "convert it first with";
    const char* from = nullptr;
    const char* what = nullptr;
    if (looks_utf8(e)) {
        from = what = "UTF-8";
    } else if (looks_iso_2022_jp(e)) {
        what = "ISO-2022-JP (the 'JIS' text of mail and news, with ESC $ B and ESC ( B)";
        from = "ISO-2022-JP";
    } else if (euc_jp_over_sjis(e)) {
        from = what = "EUC-JP";
    }
    char t[400];
    if (from != nullptr) {
        std::snprintf(t, sizeof t, "the input looks like %s, not %s; %s: iconv -f %s -t SHIFT_JIS",
                      what, expected, verb, from);
        report_line(prog, t);
    } else if (shift_coded && looks_sjis(e)) {
        report_line(prog, "the input looks like Shift_JIS already, not shift-coded JIS: it holds "
                          "no KANJI_IN (0x0E), and it was copied unchanged");
    }
}

int filter_exit(in_stream& in, out_stream& out, int status) {
    in_close(in);
    out.flush();
    // What is said about the input starts a line of its own on a terminal
    // that shows the output too.
    report_starts_line = out.line_open && sys_same_terminal(out.fd, 2);
    report_input(out.prog, in);
    // Output that was never written must still have had somewhere to go.
    int err = 0;
    if (!sys_is_open(out.fd, err)) {
        report_error(out.prog, "write error", err);
        status = 1;
    } else if (in.error != 0) {
        report_error(out.prog, "read error", in.error);
        status = 1;
    } else if (status == 0) {
        report_ctrl_z_end(in, out.prog);
    }
    report_starts_line = false;
    return status;
}
