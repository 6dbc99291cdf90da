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
// status 1, the blocks after it unwritten; a failed read ends the input,
// and filter_exit reports it.
//
// The reads and the writes go through each stream's block ring
// (block_ring.h): by the loop itself, or, where the run's plan says so
// (filter_main.h), by a thread of their own from the first block on, each
// block once, in order, in the same reads and writes.
#ifndef FILTER_STREAM_H
#define FILTER_STREAM_H

#include <cstddef>
#include <cstdint>

#include "block_ring.h"
#include "input_report.h"

// Size of one input read and of one output write. Changes no output byte.
// 128 KiB: a run pinned to one processor spent 3-5 % more time in the
// system calls of 64 KiB blocks. A build may choose it
// (FILTER_STREAM_BLOCK): a DOS .COM program holds its code, its buffers
// and its stack in one 64 KiB segment.
#ifndef FILTER_STREAM_BLOCK
#define FILTER_STREAM_BLOCK 131072
#endif
inline constexpr std::size_t STREAM_BLOCK = FILTER_STREAM_BLOCK;
// Room past the output block, so that a loop may convert a window after
// the check for space (bulk_driver.h checks what each window needs).
inline constexpr std::size_t OUT_SLACK = 1024;

// Where the bytes of a read go in an input block: on a line of the cache,
// so that the copy into it and the windows' loads are aligned, after room
// for a CR held from the block before.
inline constexpr std::size_t IN_DATA = 64;
static_assert((STREAM_BLOCK + OUT_SLACK) % 64 == 0 && (IN_DATA + STREAM_BLOCK) % 64 == 0);

// A pipe on a standard stream is given this much room, where the system
// allows it, so that the programs of a pipeline wait on each other less.
inline constexpr std::size_t PIPE_CAPACITY = std::size_t{1} << 20;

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
    bool in_file;             // fd is a regular file: offsets are the file's
    bool waits;               // not a regular file: a read may wait without end
    std::uint64_t raw_read;   // bytes read from fd so far
    std::int64_t ctrl_z_at;   // bytes read from fd before the Ctrl-Z that ended the input, or -1
    bool read_past_ctrl_z;    // the read of that Ctrl-Z gave bytes after it that are not all Ctrl-Z
    std::uint64_t start;      // offset in the file of the first byte read, 0 in a pipe
    std::uint64_t left;       // bytes of the file from start to its end when opened, 0 in a pipe
    std::uint64_t buf_offset; // offset of buf[0]: start + the bytes read before it
    input_report report;
    unsigned char* buf;  // the block being delivered, in blocks (after a held CR)
    std::uint32_t taken; // reads of the ring the loop has taken
    block_ring ring;     // the reads, each at IN_DATA of its block
    alignas(64) unsigned char blocks[RING_BLOCKS][IN_DATA + STREAM_BLOCK];

    // The next byte, 0..255, or -1 once the input has ended.
    int get() { return cur != end ? *cur++ : refill_get(); }

    // Makes the next block available, translated; false at the end of the
    // input.
    bool refill() { return fill(true); }
    int refill_get() { return refill() ? *cur++ : -1; }

    // The same for the bulk loops: the block as read, cut at a Ctrl-Z, with
    // no CR removed. A CR that ends a block while the input goes on is held
    // back and begins the next block, so every CR but the last byte of the
    // input has its next byte in the same block.
    bool refill_raw() { return fill(false); }

    bool fill(bool translate);

    // False when the next refill may wait: for the reader thread, or in a
    // read of a pipe or a terminal that the loop makes itself.
    bool ready() const { return ring.threaded ? ring_is_done(ring, taken) : !waits; }
};

// Opens the input on fd, read in blocks of block bytes (1..STREAM_BLOCK; a
// test's reads may be smaller), by the loop itself.
void in_open(in_stream& in, int fd, cr_rule rule, std::size_t block = STREAM_BLOCK);

// Hands the reads to a thread of their own, which reads ahead; before the
// first read only, and only on a regular file, which the reads can be
// taken back from (in_close). False when none could start.
bool in_start_reader(in_stream& in);

// Stops reading ahead: a reader thread, if one runs, has ended when this
// returns, and the file offset is back at the end of the last block the
// loop took, where the loop alone leaves it. filter_exit calls it; so does
// a test that runs a loop in-process before its stream goes.
void in_close(in_stream& in);

// Reads bytes up to and including the next LF, but at most max; a 0x00 is
// an ordinary byte. Returns the count, 0 only at the end of the input.
std::size_t in_read_chunk(in_stream& in, unsigned char* dst, std::size_t max);

struct out_stream {
    std::size_t len;    // bytes waiting in buf
    std::size_t limit;  // send once len reaches it: 1 to a terminal, STREAM_BLOCK otherwise
    unsigned char* buf; // the block being filled: the ring's next write
    int fd;
    const char* prog; // for the diagnostics
    bool line_open;   // the last byte sent is not an LF
    block_ring ring;  // the writes
    alignas(64) unsigned char blocks[RING_BLOCKS][STREAM_BLOCK + OUT_SLACK];

    // Hands over one byte; an LF goes out as CR LF.
    void put(unsigned char c) {
        if (c == '\n') buf[len++] = '\r';
        buf[len++] = c;
        if (len >= limit) send();
    }

    // Passes what is waiting on to be written, as one write: written at
    // once, or handed to the writer thread and buf another block. On a
    // failed write reports and ends the process.
    void send();

    // Writes what is waiting and waits until every byte handed over has
    // been written; the writer thread, if one runs, has ended.
    void flush();

    // Wakes the writer thread for the blocks handed to it: before the loop
    // waits for input, so that what is converted goes out meanwhile.
    void nudge() { ring_nudge(ring); }

    // Sends the first STREAM_BLOCK bytes when that many are waiting, and
    // moves the rest to the front of buf: writes of exactly one block.
    void flush_block();
};

void out_open(out_stream& out, int fd, const char* prog);

// Hands the writes to a thread of their own, which writes behind the loop,
// once the loop has written after blocks itself.
void out_start_writer(out_stream& out, std::uint32_t after = 0);

#endif
