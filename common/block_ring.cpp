/*
 * Runs the reads or writes of one stream as numbered jobs, inline or on a thread, through the same
 * ring_run_job. ring_open leaves the ring inline with one block, and ring_start_thread switches it
 * to a thread. The loop owns submitted, and the two sides meet in queued and done. Both count jobs
 * without wrapping to the ring size; ring_index turns a job number into a slot.
 */
#include "block_ring.h"

#include "diagnostics.h"
#include "platform.h"
#include "ring_thread.h"

#include <cstdlib>
#include <cstring>

void ring_open(block_ring& r, ring_kind kind, int fd, unsigned char* base, std::size_t stride,
               std::size_t data, std::size_t ask, int end_byte, const char* prog) {
    r.kind = kind;
    r.threaded = false;
    r.fd = fd;
    r.base = base;
    r.stride = stride;
    r.data = data;
    r.ask = ask;
    r.end_byte = end_byte;
    r.prog = prog;
    r.blocks = 1;
    r.first = 0;
    r.start_at = RING_NEVER;
    r.submitted = 0;
    r.queued.store(0, std::memory_order_relaxed);
    r.done.store(0, std::memory_order_relaxed);
    r.stop.store(false, std::memory_order_relaxed);
}

bool ring_start_thread(block_ring& r) {
    if constexpr (!IO_THREADS) {
        return false;
    } else {
        if (r.threaded || (r.kind == ring_kind::reads && r.submitted != 0)) return false;
        // Every job so far has run inline: the thread begins with the next.
        r.blocks = RING_BLOCKS;
        r.first = r.submitted;
        // Jobs already run inline count as queued and done, so the new thread finds no backlog.
        // These are set before it starts, since it reads them.
        r.queued.store(r.submitted, std::memory_order_relaxed);
        r.done.store(r.submitted, std::memory_order_relaxed);
        r.stop.store(false, std::memory_order_relaxed);
        r.threaded = ring_thread_start(r);
        // With one block every job maps to slot 0, whatever first holds.
        if (!r.threaded) r.blocks = 1;
        return r.threaded;
    }
}

void ring_start_thread_at(block_ring& r, std::uint32_t at) {
    if (at <= r.submitted) {
        ring_start_thread(r);
    } else if (r.kind == ring_kind::writes) {
        r.start_at = at;
    }
}

void ring_run_job(block_ring& r, std::uint32_t k) {
    ring_job& j = r.jobs[ring_index(r, k)];
    unsigned char* const p = ring_block(r, k) + r.data;
    int err = 0;
    if (r.kind == ring_kind::reads) {
        j.count = sys_read(r.fd, p, r.ask, err);
        j.error = err;
        // The test for count <= 0 comes first: a negative count cast to size_t would send memchr
        // far past the block.
        j.last = j.count <= 0 ||
                 (r.end_byte >= 0 && std::memchr(p, r.end_byte, static_cast<std::size_t>(j.count)));
    } else if (j.count > 0 && !sys_write_all(r.fd, p, static_cast<std::size_t>(j.count), err)) {
        report_error(r.prog, "write error", err);
        std::_Exit(1);
    }
}

void ring_submit(block_ring& r, long count) {
    const std::uint32_t k = r.submitted++;
    if (r.kind == ring_kind::writes) r.jobs[ring_index(r, k)].count = count;
    if (!r.threaded) {
        ring_run_job(r, k);
        // With start_at 3, jobs 0 to 2 run inline and job 3 is the thread's first.
        if (r.submitted == r.start_at) {
            r.start_at = RING_NEVER;
            ring_start_thread(r);
        }
        return;
    }
    if constexpr (IO_THREADS) {
        // The job's count is stored before this publishes it. Sequential consistency keeps the
        // load of done below from moving ahead of this store.
        r.queued.store(k + 1, std::memory_order_seq_cst);
        const bool end = r.kind == ring_kind::writes && count == 0;
        // With 8 blocks, queued 6 and done 2 leave 4 waiting, which is RING_WAKE.
        if (end || k + 1 - r.done.load(std::memory_order_seq_cst) >= RING_WAKE) ring_thread_wake(r);
    }
}

const ring_job& ring_collect(block_ring& r, std::uint32_t k) {
    if constexpr (IO_THREADS) {
        if (r.threaded) {
            ring_thread_wait(r, k);
            if (r.kind == ring_kind::reads && r.jobs[ring_index(r, k)].last) {
                ring_thread_join(r); // it has ended after this read
                // blocks stays as it is, so job k is still found in its slot.
                r.threaded = false;
            }
        }
    }
    return r.jobs[ring_index(r, k)];
}

void ring_nudge(block_ring& r) {
    if constexpr (IO_THREADS) {
        if (r.threaded && r.done.load(std::memory_order_acquire) != r.submitted)
            ring_thread_wake(r);
    }
}

void ring_stop(block_ring& r) {
    if constexpr (IO_THREADS) {
        if (!r.threaded) return;
        if (r.kind == ring_kind::writes) {
            // A write of no bytes ends the thread once it has written the
            // rest.
            ring_submit(r, 0);
        } else {
            r.stop.store(true, std::memory_order_release);
            // Raised past submitted so that a reader that has caught up sees work and looks again;
            // stop is stored first, so it is visible by then.
            r.queued.store(r.submitted + r.blocks, std::memory_order_release);
            ring_thread_wake(r);
        }
        ring_thread_join(r);
        r.threaded = false;
    }
}
