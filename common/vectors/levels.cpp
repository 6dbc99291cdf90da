#include "levels.h"

#include <cstring>

namespace {

bool processor_has(vector_level level) {
#if defined(BYTE_VECTORS_X86)
    // Before the constructors of the library have run, too.
    __builtin_cpu_init();
    switch (level) {
    case vector_level::scalar:
    case vector_level::sse2: return true; // every x86-64 processor
    case vector_level::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("pclmul");
    case vector_level::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
    }
    return false;
#else
    return level == vector_level::scalar;
#endif
}

vector_level widest_supported() {
    vector_level best = vector_level::scalar;
    for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l)
        if (processor_has(static_cast<vector_level>(l))) best = static_cast<vector_level>(l);
    return best;
}

// Chosen at the first bulk run; a static of the library, not of a program.
vector_level chosen = widest_supported();

} // namespace

const char* vector_level_name(vector_level level) {
    switch (level) {
    case vector_level::scalar: return "scalar";
    case vector_level::sse2: return "sse2";
    case vector_level::avx2: return "avx2";
    case vector_level::avx512: return "avx512";
    }
    return "?";
}

bool vector_level_named(const char* name, vector_level& level) {
    for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l) {
        if (std::strcmp(name, vector_level_name(static_cast<vector_level>(l))) == 0) {
            level = static_cast<vector_level>(l);
            return true;
        }
    }
    return false;
}

bool vector_level_supported(vector_level level) {
    return processor_has(level);
}

vector_level active_vector_level() {
    return chosen;
}

void force_vector_level(vector_level level) {
    if (processor_has(level)) chosen = level;
}
