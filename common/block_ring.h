// The block ring of a stream: every read of the input and every write of
// the output is a job on one block of a ring, and the loop submits the
// jobs and collects them in order. With a thread of its own the jobs run
// there while the loop converts: the reader reads into the blocks the loop
// is done with, ahead of it; the writer writes the blocks handed to it,
// behind it. Without one, a job runs in the loop the moment it is
// submitted, through the same function, and the ring is one block: the
// single loop is this ring run inline.
#ifndef BLOCK_RING_H
#define BLOCK_RING_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// Whether the build has the threads. A build for a system that starts
// none (MS-DOS, and Windows, where they made the runs slower) compiles no
// thread code, and its rings are one block each.
#ifndef FILTER_IO_THREADS
#define FILTER_IO_THREADS 1
#endif
inline constexpr bool IO_THREADS = FILTER_IO_THREADS != 0;

// Blocks of a ring with a thread: the loop runs at most this many blocks
// behind the reader and ahead of the writer, so memory stays flat.
inline constexpr std::uint32_t RING_BLOCKS = IO_THREADS ? 8 : 1;
// A thread waiting on its ring is woken once this many jobs wait for it
// (or at the end, or when the loop waits itself): a wake at every block
// costs a switch of threads at every block.
inline constexpr std::uint32_t RING_WAKE = RING_BLOCKS / 2 > 0 ? RING_BLOCKS / 2 : 1;

// What the jobs of a ring do.
enum class ring_kind : unsigned char { reads, writes };

// One job: a read gives count, error and last; a write is given count.
struct ring_job {
    long count; // a read: what sys_read gave; a write: the bytes to write, 0 ends the writer
    int error;  // a read: the error of a failed read
    bool last;  // a read: the end of the input, a failure or a Ctrl-Z; nothing is read after it
};

struct block_ring {
    ring_kind kind;
    bool threaded; // a thread of its own runs the jobs
    int fd;
    unsigned char* base; // block k of the ring is at base + k * stride
    std::size_t stride;
    std::size_t data;                  // where the bytes of a job begin in its block
    std::size_t ask;                   // bytes a read asks for
    int end_byte;                      // a read that gives this byte is the last (-1: none)
    const char* prog;                  // for the report of a failed write
    std::uint32_t blocks;              // blocks in turn: RING_BLOCKS with a thread, 1 without
    std::uint32_t first;               // the job that the thread began with: its block is block 0
    std::uint32_t start_at;            // the job from which a thread is to run them
    std::uint32_t submitted;           // jobs the loop has submitted
    std::atomic<std::uint32_t> queued; // the same, for the thread; raised past them to stop it
    std::atomic<std::uint32_t> done;   // jobs the thread has finished
    std::atomic<bool> stop;            // run no further job
    ring_job jobs[RING_BLOCKS];
};

// Sets up a ring without a thread over the blocks at base (stride bytes
// apart), the bytes of a job at data in its block: reads of ask bytes, the
// last one a read that ends the input or gives end_byte, or writes, whose
// failure is reported for prog.
void ring_open(block_ring& r, ring_kind kind, int fd, unsigned char* base, std::size_t stride,
               std::size_t data, std::size_t ask, int end_byte, const char* prog);

// Hands the jobs to a thread of their own from the next one on, whose
// block is the one of the next job inline, block 0. Reads start before the
// first job only: the loop may still be delivering block 0. False when no
// thread could start: the jobs go on running inline.
bool ring_start_thread(block_ring& r);

// The same once the jobs before job at have run inline (writes only).
inline constexpr std::uint32_t RING_NEVER = 0xFFFFFFFFu;
void ring_start_thread_at(block_ring& r, std::uint32_t at);

// Where job k is in the ring.
inline std::uint32_t ring_index(const block_ring& r, std::uint32_t k) {
    return (k - r.first) % r.blocks;
}

// The block of job k.
inline unsigned char* ring_block(const block_ring& r, std::uint32_t k) {
    return r.base + ring_index(r, k) * r.stride;
}

// Submits the next job, with count for a write: run at once, or queued for
// the thread. A failed write reports "prog: write error: reason" and ends
// the process with status 1.
void ring_submit(block_ring& r, long count);

// Waits until job k, submitted, is done, and gives it. A reader thread has
// ended when its last job is collected.
const ring_job& ring_collect(block_ring& r, std::uint32_t k);

// True when job k is done (a collect would not wait).
inline bool ring_is_done(const block_ring& r, std::uint32_t k) {
    return !r.threaded || r.done.load(std::memory_order_acquire) > k;
}

// The reads: the loop is done with the block of job k - 1 and takes job k.
// Reads are submitted into every block it is done with, up to job
// k + blocks - 1 (inline: job k alone), and job k is collected.
inline const ring_job& ring_read(block_ring& r, std::uint32_t k) {
    while (r.submitted < k + r.blocks)
        ring_submit(r, 0);
    return ring_collect(r, k);
}

// The writes: the block of the next job holds count bytes and is submitted;
// gives the block after it, once the write that used it last is done.
inline unsigned char* ring_write(block_ring& r, long count) {
    ring_submit(r, count);
    if (r.submitted >= r.blocks) ring_collect(r, r.submitted - r.blocks);
    return ring_block(r, r.submitted);
}

// Wakes the thread for the jobs submitted: before the loop waits on
// something else, so that they run meanwhile.
void ring_nudge(block_ring& r);

// Ends the thread and runs the jobs inline again. A writer writes every
// block submitted, then ends; a reader reads no further than the read it
// is in.
void ring_stop(block_ring& r);

#endif
