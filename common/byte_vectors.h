// The vector layer: every routine that looks at many bytes at once, in one
// form per instruction set, each beside the plain routine it must equal.
//
// A routine takes a window of 64 bytes and gives a mask of 64 bits (bit i
// for byte i), or converts the bytes of the window into a buffer. The
// levels are structs of static functions with the same names, a header
// each in vectors/: scalar_vectors (plain loops, the reference that every
// level is tested against), swar_vectors (the scalar level: a word at a
// time), on x86-64 sse2_vectors, avx2_vectors and avx512_vectors, and on
// 64-bit ARM neon_vectors. The bulk driver
// (bulk_driver.h) compiles each program's window function once per level
// and runs the widest level the processor has (active_vector_level,
// at_active_level).
//
// The files of vectors/ are the only places of the project that name an
// instruction set.
#ifndef BYTE_VECTORS_H
#define BYTE_VECTORS_H

#include "vectors/bits.h"
#include "vectors/dispatch.h"
#include "vectors/levels.h"
#include "vectors/scalar.h"
#include "vectors/swar.h"

#endif
