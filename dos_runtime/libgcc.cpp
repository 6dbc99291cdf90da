// The helpers that GCC calls for 64-bit arithmetic on a 32-bit processor.
// Debian's 32-bit libgcc is protected-mode code and cannot be linked into
// real-mode code, so these are the few the programs need: division and
// remainder (the decimal digits of the reports), and the bit counts of the
// 64-bit masks of the bulk loops.
#include <cstdint>

namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;
using u32 = std::uint32_t;

// a / b by shift and subtract, with the remainder in rem: one step per bit
// of the quotient. A divisor that fits in 32 bits takes the quick way
// through the processor's 64-by-32 division, twice.
u64 divide(u64 a, u64 b, u64* rem) {
    if (b == 0) {
        // As the processor would: a division by zero faults.
        __builtin_trap();
    }
    if ((b >> 32) == 0) {
        const u32 d = static_cast<u32>(b);
        const u32 hi = static_cast<u32>(a >> 32);
        const u32 lo = static_cast<u32>(a);
        u32 q_hi = hi / d;
        u32 r = hi % d;
        u32 q_lo = lo;
        asm("divl %2" : "+a"(q_lo), "+d"(r) : "rm"(d));
        if (rem != nullptr) *rem = r;
        return (static_cast<u64>(q_hi) << 32) | q_lo;
    }
    u64 q = 0;
    u64 r = 0;
    for (int i = 63; i >= 0; --i) {
        r = (r << 1) | ((a >> i) & 1);
        if (r >= b) {
            r -= b;
            q |= u64{1} << i;
        }
    }
    if (rem != nullptr) *rem = r;
    return q;
}

} // namespace

extern "C" {

u64 __udivmoddi4(u64 a, u64 b, u64* rem) {
    return divide(a, b, rem);
}

u64 __udivdi3(u64 a, u64 b) {
    return divide(a, b, nullptr);
}

u64 __umoddi3(u64 a, u64 b) {
    u64 r;
    divide(a, b, &r);
    return r;
}

i64 __divdi3(i64 a, i64 b) {
    const bool neg = (a < 0) != (b < 0);
    const u64 q = divide(a < 0 ? 0 - static_cast<u64>(a) : static_cast<u64>(a),
                         b < 0 ? 0 - static_cast<u64>(b) : static_cast<u64>(b), nullptr);
    return static_cast<i64>(neg ? 0 - q : q);
}

i64 __moddi3(i64 a, i64 b) {
    u64 r;
    divide(a < 0 ? 0 - static_cast<u64>(a) : static_cast<u64>(a),
           b < 0 ? 0 - static_cast<u64>(b) : static_cast<u64>(b), &r);
    return static_cast<i64>(a < 0 ? 0 - r : r);
}

int __popcountsi2(u32 x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
}

int __popcountdi2(u64 x) {
    return __popcountsi2(static_cast<u32>(x)) + __popcountsi2(static_cast<u32>(x >> 32));
}

// x is not 0 (the builtins leave 0 undefined); bsf and bsr are 386
// instructions.
int __ctzdi2(u64 x) {
    const u32 lo = static_cast<u32>(x);
    return lo != 0 ? __builtin_ctz(lo) : 32 + __builtin_ctz(static_cast<u32>(x >> 32));
}

int __clzdi2(u64 x) {
    const u32 hi = static_cast<u32>(x >> 32);
    return hi != 0 ? __builtin_clz(hi) : 32 + __builtin_clz(static_cast<u32>(x));
}

} // extern "C"
