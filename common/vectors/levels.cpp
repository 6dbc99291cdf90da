// The choice of the level, and the names of the levels.
#include "levels.h"

#include "x86.h"

#include <cstdlib>
#include <cstring>

namespace {

bool processor_has(vector_level level) {
#if defined(BYTE_VECTORS_X86)
    return x86_level_runs(level, x86_processor_features());
#elif defined(BYTE_VECTORS_NEON)
    (void)level;
    return true; // every level: NEON is part of every 64-bit ARM processor
#else
    return level == vector_level::scalar;
#endif
}

// The first level, widest first, whose needs the processor meets.
vector_level widest_supported() {
    for (unsigned l = VECTOR_LEVEL_COUNT; l-- > 0;)
        if (processor_has(static_cast<vector_level>(l))) return static_cast<vector_level>(l);
    return vector_level::scalar;
}

// Chosen at the first bulk run; a static of the library, not of a program.
vector_level chosen = widest_supported();

} // namespace

const char* vector_level_name(vector_level level) {
#if defined(__aarch64__)
    constexpr const char* names[VECTOR_LEVEL_COUNT] = {"scalar", "neon"};
#else
    constexpr const char* names[VECTOR_LEVEL_COUNT] = {"scalar", "sse2", "avx2", "avx512"};
#endif
    const auto l = static_cast<unsigned>(level);
    return l < VECTOR_LEVEL_COUNT ? names[l] : "?";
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

vector_level_request choose_vector_level() {
    vector_level_request r;
    const char* name = std::getenv(VECTOR_LEVEL_VARIABLE);
    if (name == nullptr || *name == '\0') return r;
    r.asked = name;
    vector_level level{};
    r.known = vector_level_named(name, level);
    r.runs = r.known && vector_level_supported(level);
    if (r.runs) force_vector_level(level);
    return r;
}
