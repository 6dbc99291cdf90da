#include "filter_stream.h"

#include "diagnostics.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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
