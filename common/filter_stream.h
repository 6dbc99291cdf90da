// The text-mode standard streams of a filter.
//
// Input: bytes are read in blocks and translated once per block, so the
// per-byte read is a pointer compare and a load. A Ctrl-Z (0x1A) ends the
// input. The byte filters drop a CR only when an LF follows it (looking one
// byte ahead across blocks); the line filter drops every CR.
//
// Output: an LF is written as CR LF, every other byte unchanged, nothing is
// added at the end. Output to a terminal is unbuffered; to anything else it
// is collected and written a block at a time. On a run long enough (see
// OVERLAP_SIZE), when the process may run on more than one processor, a
// thread of its own writes the blocks while the loop converts the next:
// each block once, in order, in the same writes. A failed write
// reports "prog: write error: reason" on standard error and ends the
// process with status 1, the blocks after it unwritten; a failed read ends
// the input, and filter_exit reports it.
#ifndef FILTER_STREAM_H
#define FILTER_STREAM_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "input_report.h"

// Size of one input read and of one output write. Changes no output byte.
// A build may choose it (FILTER_STREAM_BLOCK): a DOS .COM program holds
// its code, its buffers and its stack in one 64 KiB segment.
#ifndef FILTER_STREAM_BLOCK
#define FILTER_STREAM_BLOCK 65536
#endif
inline constexpr std::size_t STREAM_BLOCK = FILTER_STREAM_BLOCK;
// Room past the output block, so that a loop may convert a window after
// the check for space (bulk_driver.h checks what each window needs).
inline constexpr std::size_t OUT_SLACK = 1024;

// Blocks of each ring of a stream. Output: the block being filled and those
// waiting for the writer thread or being written by it, so the loop runs at
// most this many blocks ahead of the writes. Input: the block being
// delivered and those read ahead by the reader thread. A build without
// threads needs one of each.
#ifdef FILTER_RING_BLOCKS
inline constexpr std::size_t RING_BLOCKS = FILTER_RING_BLOCKS;
#else
inline constexpr std::size_t RING_BLOCKS = 8;
#endif
static_assert(RING_BLOCKS >= 1);
inline constexpr std::size_t OUT_BLOCKS = RING_BLOCKS;
inline constexpr std::size_t IN_BLOCKS = RING_BLOCKS;
// A thread waiting on a ring is woken once this many blocks are there for
// it (or at the end, or when the loop waits itself): a wake every block
// costs a switch of threads every block.
inline constexpr std::size_t RING_WAKE = RING_BLOCKS / 2 > 0 ? RING_BLOCKS / 2 : 1;

// Where the bytes of a read go in an input block: on a line of the cache,
// so that the copy into it and the windows' loads are aligned, after room
// for a CR held from the block before.
inline constexpr std::size_t IN_DATA = 64;
static_assert((STREAM_BLOCK + OUT_SLACK) % 64 == 0 && (IN_DATA + STREAM_BLOCK) % 64 == 0);

// When threads take over the writes (and the reads). Input from a regular
// file with OVERLAP_SIZE bytes or more left is overlapped from its first
// block on; any other once the loop has read and written OVERLAP_AFTER
// blocks itself, as its size is not known. Starting the threads and
// handing each block from one processor to another cost about half a
// millisecond in all: in paired runs with 64 KiB blocks the overlap gained
// more from files of 3 to 4 MB on, and through pipes, whose other programs
// run meanwhile, only past 10 MB.
inline constexpr std::uint64_t OVERLAP_SIZE = std::uint64_t{4} << 20;
inline constexpr std::uint32_t OVERLAP_AFTER =
    static_cast<std::uint32_t>((12u << 20) / STREAM_BLOCK);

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
    std::size_t block;        // bytes asked of one read, 1..STREAM_BLOCK
    std::uint64_t raw_read;   // bytes read from fd so far
    std::int64_t ctrl_z_at;   // bytes read from fd before the Ctrl-Z that ended the input, or -1
    bool read_past_ctrl_z;    // the read of that Ctrl-Z gave bytes after it that are not all Ctrl-Z
    bool in_file;             // fd is a regular file: offsets are the file's
    std::uint64_t start;      // offset in the file of the first byte read, 0 in a pipe
    std::uint64_t buf_offset; // offset of buf[0]: start + the bytes read before it
    input_report report;
    unsigned char* buf; // the block being delivered, in blocks (after a held CR)

    // The reader thread. It reads the blocks after first into blocks in
    // turn, each once the loop is done with the block there, and ends after
    // a read that gives the end, an error or a Ctrl-Z.
    bool may_read_ahead;               // not a terminal, whole blocks, more than one processor
    std::uint64_t overlap_at;          // bytes the loop reads itself before the reader starts
    bool waits;                        // not a regular file: a read may wait without end
    bool reading_ahead;                // the reader thread runs
    std::uint32_t taken;               // blocks of the reader's the loop has begun
    std::atomic<std::uint32_t> filled; // blocks the reader has read
    std::atomic<std::uint32_t> in_use; // taken, for the reader; raised by in_close to stop it
    std::atomic<bool> stop;            // in_close: read no more
    long counts[IN_BLOCKS];            // what each read gave, as sys_read
    int errors[IN_BLOCKS];             // its error
    bool lasts[IN_BLOCKS];             // it was the reader's last (the end, an error, a Ctrl-Z)
    alignas(64) unsigned char blocks[IN_BLOCKS][IN_DATA + STREAM_BLOCK];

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
    bool ready() const {
        return reading_ahead ? filled.load(std::memory_order_acquire) > taken : !waits;
    }
};

void in_open(in_stream& in, int fd, cr_rule rule, std::size_t block = STREAM_BLOCK);

// Stops reading ahead: a reader thread, if one runs, reads no further. On
// a regular file it has ended when this returns, and the file offset is
// back at the end of the last block the loop took, where the loop alone
// leaves it; on a pipe it ends after the read it may be waiting in, or
// with the process. filter_exit calls it; so does a test that runs a loop
// in-process before its stream goes.
void in_close(in_stream& in);

// Reads bytes up to and including the next LF, but at most max; a 0x00 is
// an ordinary byte. Returns the count, 0 only at the end of the input.
std::size_t in_read_chunk(in_stream& in, unsigned char* dst, std::size_t max);

struct out_stream {
    std::size_t len;    // bytes waiting in buf
    std::size_t limit;  // send once len reaches it: 1 to a terminal, STREAM_BLOCK otherwise
    unsigned char* buf; // the block being filled, one of blocks
    int fd;
    const char* prog; // for the diagnostics
    bool line_open;   // the last byte sent is not an LF

    // The writer thread. Blocks are handed to it in turn from the block
    // after first; it writes them in that order.
    bool may_overlap;         // not a terminal, and more than one processor
    bool overlapped;          // the writer thread runs
    std::uint32_t sent;       // blocks written by the loop itself since the start or a flush
    std::uint32_t overlap_at; // blocks the loop writes itself before the writer starts
    std::size_t fill;         // index of buf in blocks
    std::size_t first;        // the block the writer began with
    std::atomic<std::uint32_t> handed;  // blocks handed to the writer
    std::atomic<std::uint32_t> written; // blocks it has written
    std::size_t lens[OUT_BLOCKS];       // the bytes of each block handed; 0 ends the writer
    alignas(64) unsigned char blocks[OUT_BLOCKS][STREAM_BLOCK + OUT_SLACK];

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
    void nudge();

    // Sends the first STREAM_BLOCK bytes when that many are waiting, and
    // moves the rest to the front of buf: writes of exactly one block.
    void flush_block();

    // For a loop that writes buf through a pointer o of its own: once o
    // has reached mark, sends what is waiting. Gives the position to go on
    // from: o itself, or buf after the send.
    unsigned char* flush_past(unsigned char* o, const unsigned char* mark) {
        if (o < mark) return o;
        len = static_cast<std::size_t>(o - buf);
        send();
        return buf;
    }
};

void out_open(out_stream& out, int fd, const char* prog);

// The writer thread of out starts when the reader of in does: for a
// regular file of OVERLAP_SIZE bytes or more, after the first block.
// Called once both are open; without it a run writes OVERLAP_AFTER blocks
// itself.
void overlap_as_input(out_stream& out, const in_stream& in);

#endif
