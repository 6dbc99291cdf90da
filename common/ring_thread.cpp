#include "ring_thread.h"

#include "platform.h"

namespace {

// The thread's number for the platform: one reader and one writer at a
// time.
unsigned thread_of(const block_ring& r) {
    return r.kind == ring_kind::writes ? 0 : 1;
}

// The thread: each job once the loop has queued it, in turn, until the
// reader's last read, a write of no bytes, or a stop. A failed write ends
// the process there, so no later block is written.
void run_jobs(void* ring) {
    block_ring& r = *static_cast<block_ring*>(ring);
    for (std::uint32_t k = r.first;; ++k) {
        for (std::uint32_t q; (q = r.queued.load(std::memory_order_acquire)) <= k;)
            sys_wait(r.queued, q);
        if (r.stop.load(std::memory_order_acquire)) return;
        ring_job& j = r.jobs[ring_index(r, k)];
        if (r.kind == ring_kind::writes && j.count == 0) return;
        ring_run_job(r, k);
        r.done.store(k + 1, std::memory_order_release);
        sys_wake(r.done);
        if (r.kind == ring_kind::reads && j.last) return;
    }
}

} // namespace

bool ring_thread_start(block_ring& r) {
    return sys_thread_start(thread_of(r), run_jobs, &r);
}

void ring_thread_wake(block_ring& r) {
    sys_wake(r.queued);
}

void ring_thread_wait(block_ring& r, std::uint32_t k) {
    for (std::uint32_t d; (d = r.done.load(std::memory_order_acquire)) <= k;) {
        // The thread may sleep on a count of jobs too small to wake it.
        sys_wake(r.queued);
        sys_wait(r.done, d);
    }
}

void ring_thread_join(block_ring& r) {
    sys_thread_join(thread_of(r));
}
