#include "filter_stream.h"

#include "platform.h"

#include <cstring>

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
    in.left = in.in_file && size > in.start ? size - in.start : 0;
    in.waits = !sys_is_regular_file(fd);
    in.buf_offset = in.start;
    in.report = input_report{};
    in.taken = 0;
    block = block < 1 ? 1 : block > STREAM_BLOCK ? STREAM_BLOCK : block;
    ring_open(in.ring, ring_kind::reads, fd, in.blocks[0], sizeof in.blocks[0], IN_DATA, block,
              CTRL_Z, nullptr);
    in.buf = in.blocks[0] + IN_DATA;
    in.cur = in.end = in.buf;
}

bool in_start_reader(in_stream& in) {
    return in.in_file && ring_start_thread(in.ring);
}

void in_close(in_stream& in) {
    if (!in.ring.threaded) return;
    ring_stop(in.ring);
    // What the reader read ahead goes back: a command after this one on
    // the same file starts where the loop stopped, as without the reader.
    sys_set_file_offset(in.fd, in.start + in.raw_read);
}

// One read into the buffer, after a CR held from the last block; the
// block cut at a Ctrl-Z, translated when translate is set. A CR that ends
// the block while the input goes on is held for the next one: under
// every the CR is gone already, under before_lf it waits to tell whether
// an LF follows, and as read it waits so that the next byte of every CR
// but the last is in the same block.
bool in_stream::fill(bool translate) {
    while (!ended) {
        unsigned char* const b = ring_block(ring, taken);
        const ring_job& job = ring_read(ring, taken++);
        const long r = job.count;
        std::size_t start = 0;
        if (cr_held) {
            b[IN_DATA - 1] = '\r';
            start = 1;
            cr_held = false;
        }
        buf = b + IN_DATA - start;
        std::size_t n = 0;
        if (r < 0) {
            error = job.error;
            ended = true;
        } else if (r == 0) {
            ended = true;
        } else {
            n = static_cast<std::size_t>(r);
        }
        buf_offset = this->start + raw_read - start;
        raw_read += n;
        // Only the last read can hold the Ctrl-Z that ends the input.
        if (const void* z = job.last ? std::memchr(buf + start, CTRL_Z, n) : nullptr) {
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
    out.limit = sys_is_terminal(fd) ? 1 : STREAM_BLOCK;
    out.line_open = false;
    ring_open(out.ring, ring_kind::writes, fd, out.blocks[0], sizeof out.blocks[0], 0, 0, -1, prog);
    out.buf = ring_block(out.ring, 0);
}

void out_start_writer(out_stream& out, std::uint32_t after) {
    // The block being filled stays the one to fill: bytes already waiting
    // stay.
    ring_start_thread_at(out.ring, out.ring.submitted + after);
}

void out_stream::send() {
    if (len == 0) return;
    line_open = buf[len - 1] != '\n';
    buf = ring_write(ring, static_cast<long>(len));
    len = 0;
}

void out_stream::flush() {
    send();
    ring_stop(ring);
    buf = ring_block(ring, ring.submitted);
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
