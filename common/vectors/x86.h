// What the x86-64 levels share: their target attributes and the constant
// vectors they read.
#ifndef VECTORS_X86_H
#define VECTORS_X86_H

#include "levels.h"

#if defined(BYTE_VECTORS_X86)

#include <immintrin.h>

// The target attributes of the levels: a function compiled for a level
// carries its attribute, and the routines of that level inline into it.
#define SSE2_TARGET __attribute__((target("sse2")))
#define AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,pclmul")))
#define AVX512_TARGET                                                                              \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,"        \
                          "popcnt,lzcnt,pclmul")))

// Every byte value repeated over 64 bytes, for the constant vectors of the
// AVX2 and AVX-512 routines. Its contents are out of the compiler's sight (in
// x86.cpp), so a constant is read from memory, once per loop or
// as an operand in place; of a constant it can see, GCC makes the vector
// anew in every window, by a move and a broadcast from a general register.
struct byte_splats {
    alignas(64) unsigned char v[256][64];
};
extern const byte_splats BYTE_SPLATS;

#endif

#endif
