// The thread of a block ring (block_ring.h), in a build with threads
// (ring_thread.cpp); block_ring.cpp calls these only when IO_THREADS is
// set, and a build without threads compiles none of it.
#ifndef RING_THREAD_H
#define RING_THREAD_H

#include "block_ring.h"

#include <cstdint>

// Runs job k of r where it belongs: the one function of both modes
// (block_ring.cpp).
void ring_run_job(block_ring& r, std::uint32_t k);

// Starts the thread that runs the jobs of r; false when none can start.
bool ring_thread_start(block_ring& r);

// Wakes the thread for what is queued.
void ring_thread_wake(block_ring& r);

// Waits until the thread has done job k.
void ring_thread_wait(block_ring& r, std::uint32_t k);

// Waits until the thread has returned.
void ring_thread_join(block_ring& r);

#endif
