// The data of the x86-64 levels, and what the processor has of them.
#include "x86.h"

#if defined(BYTE_VECTORS_X86)

#include <atomic>
#include <cpuid.h>

namespace {

// The registers of a CPUID leaf (subleaf 0); zeros for a leaf the
// processor does not have.
struct cpuid_regs {
    unsigned r[4] = {0, 0, 0, 0};
};
cpuid_regs cpuid(unsigned leaf) {
    cpuid_regs c;
    if (__get_cpuid_count(leaf, 0, &c.r[0], &c.r[1], &c.r[2], &c.r[3]) == 0) return cpuid_regs{};
    return c;
}

// The state the system saves on a switch of tasks (XCR0); 0 when it does
// not say (no OSXSAVE), so that no AVX feature counts.
std::uint64_t saved_state(const cpuid_regs& leaf1) {
    constexpr unsigned OSXSAVE = 1u << 27;
    if ((leaf1.r[2] & OSXSAVE) == 0) return 0;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return static_cast<std::uint64_t>(hi) << 32 | lo;
}

// Each leaf is read once: in a virtual machine every CPUID is a trip to
// the host, some microseconds of every start.
std::uint32_t read_features() {
    unsigned leaves[X86_FEATURE_COUNT + 1] = {1};
    cpuid_regs regs[X86_FEATURE_COUNT + 1] = {cpuid(1)};
    unsigned read = 1;
    const std::uint64_t xcr0 = saved_state(regs[0]);
    std::uint32_t have = 0;
    for (unsigned f = 0; f < X86_FEATURE_COUNT; ++f) {
        const x86_feature& x = X86_FEATURES[f];
        unsigned i = 0;
        while (i < read && leaves[i] != x.leaf)
            ++i;
        if (i == read) {
            leaves[read] = x.leaf;
            regs[read++] = cpuid(x.leaf);
        }
        const unsigned reg = regs[i].r[static_cast<unsigned>(x.reg)];
        if (((reg >> x.bit) & 1) != 0 && (x.xcr0 & ~xcr0) == 0) have |= std::uint32_t{1} << f;
    }
    return have;
}

constexpr byte_splats make_byte_splats() {
    byte_splats t{};
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned i = 0; i < 64; ++i)
            t.v[c][i] = static_cast<unsigned char>(c);
    return t;
}

// Read once, at the first call, and kept with a bit that says so: a
// plain static with no guard, which the programs would need the C++
// run-time library for. Two first calls at once read the same answer.
constexpr std::uint32_t FEATURES_READ = std::uint32_t{1} << 31;
static_assert(X86_FEATURE_COUNT < 31);
constinit std::atomic<std::uint32_t> features_read{0};

} // namespace

std::uint32_t x86_processor_features() {
    std::uint32_t have = features_read.load(std::memory_order_relaxed);
    if ((have & FEATURES_READ) == 0) {
        have = read_features() | FEATURES_READ;
        features_read.store(have, std::memory_order_relaxed);
    }
    return have & ~FEATURES_READ;
}

constinit const byte_splats BYTE_SPLATS = make_byte_splats();

#endif
