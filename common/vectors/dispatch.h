// Running code at the active level: the one choice of a run among the
// levels, made where the bulk loops start.
#ifndef VECTORS_DISPATCH_H
#define VECTORS_DISPATCH_H

#include "levels.h"
#include "swar.h"

#if defined(BYTE_VECTORS_X86)
#include "avx2.h"
#include "avx512.h"
#include "sse2.h"
#include "x86.h"

// f given the routines of a level (their struct, empty), in a function
// compiled for that level: everything f calls is inlined into it, so the
// routines of the level inline too.
template <class F> SSE2_TARGET __attribute__((flatten)) auto run_sse2(F& f) {
    return f(sse2_vectors{});
}
template <class F> AVX2_TARGET __attribute__((flatten)) auto run_avx2(F& f) {
    return f(avx2_vectors{});
}
template <class F> AVX512_TARGET __attribute__((flatten)) auto run_avx512(F& f) {
    return f(avx512_vectors{});
}
#endif

#if defined(BYTE_VECTORS_NEON)
#include "neon.h"

template <class F> __attribute__((flatten)) auto run_neon(F& f) {
    return f(neon_vectors{});
}
#endif

// f given the routines of the active level: f(swar_vectors{}) at the
// scalar level, or the struct of another level. A bulk loop is one such
// call per run.
template <class F> auto at_active_level(F f) {
    switch (active_vector_level()) {
#if defined(BYTE_VECTORS_X86)
    case vector_level::avx512: return run_avx512(f);
    case vector_level::avx2: return run_avx2(f);
    case vector_level::sse2: return run_sse2(f);
#endif
#if defined(BYTE_VECTORS_NEON)
    case vector_level::neon: return run_neon(f);
#endif
    default: return f(swar_vectors{});
    }
}

#endif
