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
// The NEON level on 64-bit ARM, where every processor has it.
#if defined(__aarch64__) && !defined(FILTER_PORTABLE)
#define BYTE_VECTORS_NEON 1
#endif

// The instruction sets of the processor's architecture, narrowest first:
// those of 64-bit ARM there, those of x86-64 on any other (where a build
// without them names them all the same).
#if defined(__aarch64__)
enum class vector_level : unsigned char { scalar, neon };
inline constexpr unsigned VECTOR_LEVEL_COUNT = 2;
#else
enum class vector_level : unsigned char { scalar, sse2, avx2, avx512 };
inline constexpr unsigned VECTOR_LEVEL_COUNT = 4;
#endif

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

// The environment variable that picks the vector level of a run (scalar,
// sse2, avx2, avx512; scalar, neon on 64-bit ARM) in place of the widest one the processor has, so
// that a fault can be told at one level and levels compared as whole
// processes. Unset or empty: the widest.
inline constexpr const char* VECTOR_LEVEL_VARIABLE = "SJIS_FILTERS_VECTOR_LEVEL";

// What VECTOR_LEVEL_VARIABLE asked of a run.
struct vector_level_request {
    const char* asked = nullptr; // its text; nullptr when it is unset or empty
    bool known = false;          // asked is the name of a level
    bool runs = false;           // of one this build and processor run
    // Whether the run may go on: nothing asked, or a level that runs.
    bool granted() const { return asked == nullptr || runs; }
};

// Reads VECTOR_LEVEL_VARIABLE and makes the level it names the active one
// when that level runs here; a refusal is the caller's to report.
vector_level_request choose_vector_level();

// The bytes one window routine looks at.
inline constexpr std::size_t WINDOW = 64;

#endif
