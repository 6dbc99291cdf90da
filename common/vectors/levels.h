// The levels of the vector layer and the choice among them: which
// instruction sets this build has, which the processor runs, and the one
// the bulk loops use.
#ifndef VECTORS_LEVELS_H
#define VECTORS_LEVELS_H

#include <cstddef>

// The x86-64 levels are compiled unless the build is the portable one.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(FILTER_PORTABLE)
#define BYTE_VECTORS_X86 1
#endif

// The instruction sets, narrowest first.
enum class vector_level : unsigned char { scalar, sse2, avx2, avx512 };

inline constexpr unsigned VECTOR_LEVEL_COUNT = 4;

// The name of a level, for messages and test names.
const char* vector_level_name(vector_level level);

// The level whose name is name ("avx2"); false for any other text.
bool vector_level_named(const char* name, vector_level& level);

// True when this build has the level and this processor runs it.
bool vector_level_supported(vector_level level);

// The level the bulk loops use: the widest supported one, chosen once, or
// the one set by force_vector_level.
vector_level active_vector_level();

// For tests and fuzzers: makes the bulk loops use this level (which must
// be supported).
void force_vector_level(vector_level level);

// The bytes one window routine looks at.
inline constexpr std::size_t WINDOW = 64;

#endif
