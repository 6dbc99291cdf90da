// The routines of brisel's windows of valid pairs (sjis_marks,
// jis_valid_bytes) and of quendal's windows that begin with the second byte
// of a code (sjis_bytes_after) at every level this processor runs, against
// the plain routines: every byte pair at every place of a window, and
// random windows.
#include "byte_vectors.h"

#include "byte_windows.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

struct marks_and_bytes {
    sjis_window_marks m;
    std::array<unsigned char, WINDOW + 1> jis;
    bool operator==(const marks_and_bytes& o) const {
        return m.leads == o.m.leads && m.no_trails == o.m.no_trails &&
               m.rare_leads == o.m.rare_leads && m.shift_codes == o.m.shift_codes &&
               m.crs == o.m.crs && m.lfs == o.m.lfs && jis == o.jis;
    }
};

// The marks of a window, and its valid pairs converted: its lead bytes
// paired from the left, those whose trail byte is one.
template <class V> marks_and_bytes run_level(const window_bytes& w) {
    marks_and_bytes r{};
    V::sjis_marks(w.data(), r.m);
    const std::uint64_t leads = scalar_vectors::sjis_leads(w.data());
    bool carry = false;
    const std::uint64_t trails = taken_bits(leads, carry);
    const std::uint64_t valid_trails =
        trails & scalar_vectors::sjis_trails(w.data()) & ~std::uint64_t{1};
    std::uint64_t firsts = leads & ~trails & (valid_trails >> 1);
    if (carry && is_sjis_trail(w[WINDOW])) firsts |= std::uint64_t{1} << 63;
    std::array<unsigned char, 2 * WINDOW> out{};
    V::jis_valid_bytes(w.data(), firsts, valid_trails & (firsts << 1), out.data());
    std::copy(out.begin(), out.begin() + WINDOW + 1, r.jis.begin());
    return r;
}

void expect_same(const window_bytes& w) {
    at_active_level([&](auto v) {
        const marks_and_bytes want = run_level<scalar_vectors>(w);
        const marks_and_bytes got = run_level<decltype(v)>(w);
        ASSERT_TRUE(got == want);
    });
}

TEST(WindowMarks, PlainMarksByByte) {
    window_bytes w{};
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b : {0x00u, 0x9Eu, 0x9Fu, 0xFFu}) {
            w.fill(static_cast<unsigned char>(a));
            w[1] = static_cast<unsigned char>(b);
            sjis_window_marks m{};
            scalar_vectors::sjis_marks(w.data(), m);
            const bool rare =
                (a >= 0x85 && a <= 0x87) || (a >= 0xEB && a <= 0xFC) || (a == 0x88 && b < 0x9F);
            EXPECT_EQ(m.leads & 1, is_sjis_lead(a) ? 1u : 0u) << a;
            EXPECT_EQ(m.no_trails & 1, is_sjis_trail(a) ? 0u : 1u) << a;
            EXPECT_EQ(m.rare_leads & 1, rare ? 1u : 0u) << a << " " << b;
            EXPECT_EQ(m.shift_codes & 1, a == 0x0E || a == 0x0F ? 1u : 0u) << a;
            EXPECT_EQ(m.crs & 1, a == '\r' ? 1u : 0u) << a;
            EXPECT_EQ(m.lfs & 1, a == '\n' ? 1u : 0u) << a;
        }
    }
}

TEST(WindowMarks, EveryBytePairAtEveryPlace) {
    for_each_vector_level(
        [] { for_each_pair_window([](const window_bytes& w, unsigned) { expect_same(w); }); });
}

TEST(WindowMarks, RandomWindows) {
    for_each_vector_level([] {
        std::mt19937_64 rng(5);
        window_bytes w{};
        for (int n = 0; n < 20000; ++n) {
            for (unsigned char& c : w)
                c = static_cast<unsigned char>(rng());
            if (n % 2 == 1) // Shift_JIS-like, with line ends
                for (unsigned char& c : w)
                    c = static_cast<unsigned char>(rng() % 8 == 0 ? "\r\n\x0e\x0f a1"[rng() % 8]
                                                                  : 0x81 + rng() % 0x7C);
            expect_same(w);
            if (testing::Test::HasFatalFailure()) return;
        }
    });
}

// sjis_bytes_after of the window with every byte in a code, pairs from
// byte 1 (byte 0 the second byte of a code whose first byte is before),
// and from byte 0, against the reference.
template <class V>
std::array<unsigned char, 2 * WINDOW> codes_after(const window_bytes& w, unsigned char before,
                                                  unsigned shift) {
    constexpr std::uint64_t even = 0x5555555555555555u;
    const std::uint64_t firsts = shift == 0 ? even : ~even;
    const std::uint64_t seconds = shift == 0 ? ~even : even;
    std::array<unsigned char, 2 * WINDOW> out{};
    V::sjis_bytes_after(w.data(), firsts, seconds, before, out.data());
    std::fill(out.begin() + WINDOW, out.end(), 0);
    return out;
}

TEST(WindowMarks, CodesAfterAHeldByte) {
    for_each_vector_level([] {
        std::mt19937_64 rng(9);
        window_bytes w{};
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned n = 0; n < 64; ++n) {
                for (unsigned char& c : w)
                    c = static_cast<unsigned char>(n % 2 == 0 ? rng() : 0x1F + rng() % 0x62);
                const auto before = static_cast<unsigned char>(a);
                for (unsigned shift = 0; shift < 2; ++shift) {
                    at_active_level([&](auto v) {
                        ASSERT_TRUE(codes_after<decltype(v)>(w, before, shift) ==
                                    codes_after<scalar_vectors>(w, before, shift))
                            << a << " " << n << " " << shift;
                    });
                    if (testing::Test::HasFatalFailure()) return;
                }
            }
        }
    });
}

} // namespace
