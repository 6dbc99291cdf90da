// What the x86-64 levels share: the table of what each level is compiled
// for and needs of the processor, and the constant vectors they read.
#ifndef VECTORS_X86_H
#define VECTORS_X86_H

#include "levels.h"

#if defined(BYTE_VECTORS_X86)

#include <cstdint>
#include <immintrin.h>

// The features of each level, as the compiler's target attribute names
// them. The one list gives both the attribute that the level's functions
// are compiled with and the features the processor must have for the level
// to run (X86_LEVELS): a feature that the compiler may use is always one
// that the check tests.
#define SSE2_FEATURES "sse2"
#define AVX2_FEATURES "avx2,bmi,bmi2,popcnt,lzcnt,pclmul"
#define AVX512_FEATURES                                                                            \
    "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt,lzcnt,pclmul"

// The target attributes of the levels: a function compiled for a level
// carries its attribute, and the routines of that level inline into it.
#define SSE2_TARGET __attribute__((target(SSE2_FEATURES)))
#define AVX2_TARGET __attribute__((target(AVX2_FEATURES)))
#define AVX512_TARGET __attribute__((target(AVX512_FEATURES)))

// Where the processor tells a feature: bit `bit` of register `reg` of
// CPUID leaf `leaf` (subleaf 0), and the state the system must save for
// it (bits of XCR0; 0 for none).
enum class cpuid_reg : unsigned char { eax, ebx, ecx, edx };
struct x86_feature {
    const char* name; // as in a target attribute
    unsigned leaf;
    cpuid_reg reg;
    unsigned bit;
    std::uint64_t xcr0;
};

// XCR0: the SSE and AVX registers; with them the mask and ZMM registers.
inline constexpr std::uint64_t XCR0_YMM = 0x06;
inline constexpr std::uint64_t XCR0_ZMM = 0xE6;

// Every feature a level may name; bit i of a feature mask is X86_FEATURES[i].
inline constexpr x86_feature X86_FEATURES[] = {
    {"sse2", 1, cpuid_reg::edx, 26, 0},
    {"popcnt", 1, cpuid_reg::ecx, 23, 0},
    {"pclmul", 1, cpuid_reg::ecx, 1, 0},
    {"lzcnt", 0x80000001, cpuid_reg::ecx, 5, 0}, // ABM
    {"bmi", 7, cpuid_reg::ebx, 3, 0},
    {"bmi2", 7, cpuid_reg::ebx, 8, 0},
    {"avx2", 7, cpuid_reg::ebx, 5, XCR0_YMM},
    {"avx512f", 7, cpuid_reg::ebx, 16, XCR0_ZMM},
    {"avx512bw", 7, cpuid_reg::ebx, 30, XCR0_ZMM},
    {"avx512vl", 7, cpuid_reg::ebx, 31, XCR0_ZMM},
    {"avx512vbmi", 7, cpuid_reg::ecx, 1, XCR0_ZMM},
    {"avx512vbmi2", 7, cpuid_reg::ecx, 6, XCR0_ZMM},
};
inline constexpr unsigned X86_FEATURE_COUNT = sizeof X86_FEATURES / sizeof X86_FEATURES[0];

namespace x86_detail {
// Reached only for a name that X86_FEATURES lacks: a list that names one
// is no constant expression, and the build fails.
inline std::uint32_t unknown_feature() {
    return 0;
}
constexpr bool same_name(const char* name, const char* list, unsigned len) {
    for (unsigned i = 0; i < len; ++i)
        if (name[i] != list[i]) return false;
    return name[len] == '\0';
}
} // namespace x86_detail

// The feature mask of a comma-separated list of features.
constexpr std::uint32_t x86_feature_mask(const char* list) {
    std::uint32_t mask = 0;
    while (*list != '\0') {
        unsigned len = 0;
        while (list[len] != '\0' && list[len] != ',')
            ++len;
        std::uint32_t bit = 0;
        for (unsigned f = 0; f < X86_FEATURE_COUNT; ++f)
            if (x86_detail::same_name(X86_FEATURES[f].name, list, len)) bit = std::uint32_t{1} << f;
        mask |= bit != 0 ? bit : x86_detail::unknown_feature();
        list += list[len] == ',' ? len + 1 : len;
    }
    return mask;
}

// One x86-64 level: the features it is compiled for, and their mask.
struct x86_level {
    vector_level level;
    const char* features;
    std::uint32_t required;
};
inline constexpr x86_level X86_LEVELS[] = {
    {vector_level::sse2, SSE2_FEATURES, x86_feature_mask(SSE2_FEATURES)},
    {vector_level::avx2, AVX2_FEATURES, x86_feature_mask(AVX2_FEATURES)},
    {vector_level::avx512, AVX512_FEATURES, x86_feature_mask(AVX512_FEATURES)},
};

// The feature mask of this processor and system, read once.
std::uint32_t x86_processor_features();

// Whether a processor with the features have runs the level.
constexpr bool x86_level_runs(vector_level level, std::uint32_t have) {
    if (level == vector_level::scalar) return true;
    for (const x86_level& l : X86_LEVELS)
        if (l.level == level) return (l.required & ~have) == 0;
    return false;
}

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
