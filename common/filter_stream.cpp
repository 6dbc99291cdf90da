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

bool utf8_covers(const unsigned char* b, std::size_t n, std::size_t i) {
    for (std::size_t back = 0; back < 4 && back <= i; ++back) {
        const std::size_t start = i - back;
        const unsigned char c = b[start];
        const std::size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                                : c >= 0xE0 && c <= 0xEF ? 3
                                : c >= 0xF0 && c <= 0xF4 ? 4
                                                         : 0;
        if (len <= back || start + len > n) continue;
        bool whole = true;
        for (std::size_t k = 1; k < len; ++k)
            whole = whole && (b[start + k] & 0xC0) == 0x80;
        // No overlong forms or surrogates: the second byte's range by the first.
        const unsigned char c2 = b[start + 1];
        if (c == 0xE0 && c2 < 0xA0) whole = false;
        if (c == 0xED && c2 > 0x9F) whole = false;
        if (c == 0xF0 && c2 < 0x90) whole = false;
        if (c == 0xF4 && c2 > 0x8F) whole = false;
        if (whole) return true;
    }
    return false;
}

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
    in.block = block < 1 ? 1 : block > STREAM_BLOCK ? STREAM_BLOCK : block;
    in.buf_offset = 0;
    in.report = input_report{};
    // A terminal is read as the user types; smaller reads than a block are
    // a test's.
    in.may_read_ahead =
        IN_BLOCKS > 1 && in.block == STREAM_BLOCK && !sys_is_terminal(fd) && sys_processors() > 1;
    in.waits = !sys_is_regular_file(fd);
    in.reading_ahead = false;
}

namespace {

constexpr unsigned WRITER_THREAD = 0;
constexpr unsigned READER_THREAD = 1;

// True when a read that gave r bytes at p is the last: the end of the
// input, a failure or a Ctrl-Z.
bool last_read(const unsigned char* p, long r) {
    return r <= 0 || std::memchr(p, CTRL_Z, static_cast<std::size_t>(r)) != nullptr;
}

// The reader thread: block k goes to blocks[first + k] once the loop has
// begun block k + 1 - IN_BLOCKS, the one before it there.
void read_blocks(void* stream) {
    in_stream& in = *static_cast<in_stream*>(stream);
    for (std::uint32_t k = 0;; ++k) {
        for (std::uint32_t u; k + 1 >= (u = in.in_use.load(std::memory_order_acquire)) + IN_BLOCKS;)
            sys_wait(in.in_use, u);
        if (in.stop.load(std::memory_order_acquire)) return;
        const std::size_t at = (in.first + k) % IN_BLOCKS;
        int err = 0;
        const long r = sys_read(in.fd, in.blocks[at] + IN_DATA, in.block, err);
        in.counts[at] = r;
        in.errors[at] = err;
        in.filled.store(k + 1, std::memory_order_release);
        sys_wake(in.filled);
        if (last_read(in.blocks[at] + IN_DATA, r)) return;
    }
}

// Starts the reader after a read of the loop's own, into blocks[0], which
// the loop goes on delivering: the reader's first block goes after it.
void start_reader(in_stream& in) {
    in.first = 1 % IN_BLOCKS;
    in.taken = 0;
    in.filled.store(0, std::memory_order_relaxed);
    in.in_use.store(0, std::memory_order_relaxed);
    in.stop.store(false, std::memory_order_relaxed);
    in.reading_ahead = sys_thread_start(READER_THREAD, read_blocks, &in);
    if (!in.reading_ahead) in.may_read_ahead = false;
}

// The next read of the input into one of the blocks, at IN_DATA (after
// the room for a held CR): by the loop itself, or the reader's next block.
// Gives the block.
unsigned char* next_read(in_stream& in, long& r, int& err) {
    if (!in.reading_ahead) {
        unsigned char* const b = in.blocks[0];
        r = sys_read(in.fd, b + IN_DATA, in.block, err);
        if (in.may_read_ahead && !last_read(b + IN_DATA, r) &&
            in.raw_read + static_cast<std::uint64_t>(r) >=
                std::uint64_t{OVERLAP_AFTER} * STREAM_BLOCK)
            start_reader(in);
        return b;
    }
    // Begins block taken: the one before it is free for the reader.
    const std::uint32_t k = in.taken++;
    in.in_use.store(k + 1, std::memory_order_release);
    sys_wake(in.in_use);
    for (std::uint32_t f; (f = in.filled.load(std::memory_order_acquire)) <= k;)
        sys_wait(in.filled, f);
    const std::size_t at = (in.first + k) % IN_BLOCKS;
    unsigned char* const b = in.blocks[at];
    r = in.counts[at];
    err = in.errors[at];
    if (last_read(b + IN_DATA, r)) {
        sys_thread_join(READER_THREAD); // it has ended after this read
        in.reading_ahead = false;
        in.may_read_ahead = false;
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
    // after it or with the process. A read of a file ends soon.
    if (!in.waits) sys_thread_join(READER_THREAD);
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
        unsigned char* const b = next_read(*this, r, err);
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
        buf_offset = raw_read - start;
        raw_read += n;
        if (const void* z = std::memchr(buf + start, CTRL_Z, n)) {
            n = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - (buf + start));
            ctrl_z_at = static_cast<std::int64_t>(raw_read - (static_cast<std::size_t>(r) - n));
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
    out.fill = 0;
    out.buf = out.blocks[0];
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
    out.handed.store(handed, std::memory_order_release);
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

void out_stream::send() {
    if (len == 0) return;
    if (overlapped) {
        hand_over(*this, len);
    } else {
        write_or_exit(*this, buf, len);
        if (may_overlap && ++sent >= OVERLAP_AFTER) start_writer(*this);
    }
    len = 0;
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
    report(out.prog, "input file is output file", nullptr);
    return true;
}

namespace {

// "prog: text" and an LF on standard error, in one write.
void report_line(const char* prog, const char* text) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s: %s\n", prog, text);
    if (n > 0)
        write_all_stderr(reinterpret_cast<const unsigned char*>(line),
                         std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

} // namespace

void report_input(const char* prog, const input_report& r) {
    char text[400];
    if (r.bad_codes != 0 && r.bad_codes_text != nullptr) {
        std::snprintf(text, sizeof text, "%s: %llu (the first at line %llu, byte offset %llu)",
                      r.bad_codes_text, static_cast<unsigned long long>(r.bad_codes),
                      static_cast<unsigned long long>(r.first_line),
                      static_cast<unsigned long long>(r.first_offset));
        report_line(prog, text);
    }
    if (r.byte_dropped && r.dropped_text != nullptr) {
        std::snprintf(text, sizeof text, "%s (byte offset %llu)", r.dropped_text,
                      static_cast<unsigned long long>(r.dropped_offset));
        report_line(prog, text);
    }
    if (r.looks_utf8)
        report_line(prog, "the input looks like UTF-8, not Shift_JIS; convert it first with: "
                          "iconv -f UTF-8 -t SHIFT_JIS");
    if (r.syntax_error) {
        std::snprintf(text, sizeof text,
                      "syntax error at line %llu, byte offset %llu: a kana escape needs two "
                      "hexadecimal digits after \\x",
                      static_cast<unsigned long long>(r.syntax_line),
                      static_cast<unsigned long long>(r.syntax_offset));
        report_line(prog, text);
    }
}

int filter_exit(in_stream& in, out_stream& out, int status) {
    in_close(in);
    out.flush();
    report_input(out.prog, in.report);
    // Output that was never written must still have had somewhere to go.
    if (int err = 0; !sys_is_open(out.fd, err)) {
        report_error(out.prog, "write error", err);
        return 1;
    }
    if (in.error != 0) {
        report_error(out.prog, "read error", in.error);
        return 1;
    }
    if (status == 0) report_ctrl_z_end(in, out.prog);
    return status;
}
