// Every routine of the vector layer, at every level this processor runs,
// against its plain routine: over all 65536 byte pairs at every place of a
// window, and on random windows.
#include "byte_vectors.h"

#include "report_counts.h"

#include "byte_windows.h"
#include "vector_levels.h"
#include "vectors/x86.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#if defined(__clang__) && defined(__x86_64__)
#include <cpuid.h>
#endif
#include <vector>

namespace {

struct masks {
    std::uint64_t firsts, seconds;
};

// The pairs of a window as the programs mark them: some of its lead bytes
// begin pairs, paired from the left, and the byte after each is its trail.
masks pairs_of(const window_bytes& w, std::uint64_t some) {
    const std::uint64_t starts = scalar_vectors::sjis_leads(w.data()) & some;
    bool carry = false;
    const std::uint64_t seconds = taken_bits(starts, carry);
    return {starts & ~seconds, seconds};
}

// The results of every routine on one window, at level V.
struct results {
    std::uint64_t eq_cr, eq_quote, range_kana, range_low, leads, trails;
    std::uint64_t odd_leads, odd_trails; // prefix_xor of leads and of trails
    std::array<unsigned char, WINDOW + 1> jis;
    std::array<unsigned char, WINDOW> sjis, sjis_by_byte;
    // sjis_bytes with every byte in a pair, from byte 0 and from byte 1
    // (the last pair of those with its second byte after the window).
    std::array<unsigned char, WINDOW> sjis_even, sjis_odd;
    // insert_bytes and compress_bytes: the bytes written, and their count.
    std::array<unsigned char, 2 * WINDOW> inserted{}, kept{};
    unsigned inserted_len = 0, kept_len = 0;
    // hex_pairs of the window's bytes as codes, for some runs, with and
    // without commas, all in a row.
    std::array<unsigned char, 2048> hex{};
    unsigned hex_len = 0;
    // jis_bytes_checked: the bytes, and the checks of the pairs.
    std::array<unsigned char, WINDOW + 1> jis_checked;
    std::uint64_t bad = 0, rare = 0;
    // pair_text of the whole window and of its first 37 bytes, in a row.
    std::array<unsigned char, 2 * 5 * WINDOW> pair_text{};
    unsigned pair_text_len = 0;
    bool operator==(const results&) const = default;
};

template <class V> results run_level(const window_bytes& w, masks m) {
    results r{};
    r.eq_cr = V::eq(w.data(), '\r');
    r.eq_quote = V::eq(w.data(), '"');
    r.range_kana = V::in_range(w.data(), 0xA1, 0xDF);
    r.range_low = V::in_range(w.data(), 0x00, 0x21);
    r.leads = V::sjis_leads(w.data());
    r.trails = V::sjis_trails(w.data());
    r.odd_leads = V::prefix_xor(r.leads);
    r.odd_trails = V::prefix_xor(r.trails);
    std::array<unsigned char, WINDOW + 96> jis{};
    V::jis_bytes(w.data(), m.firsts, m.seconds, jis.data());
    std::memcpy(r.jis.data(), jis.data(), r.jis.size());
    jis.fill(0);
    V::jis_bytes_checked(w.data(), m.firsts, m.seconds, jis.data(), r.bad, r.rare);
    std::memcpy(r.jis_checked.data(), jis.data(), r.jis_checked.size());
    // Its pairs, some with commas, its double quotes dropped, its LFs bare.
    const std::uint64_t pairs = m.firsts | m.seconds;
    const std::uint64_t dropped = r.eq_quote & ~pairs;
    const std::uint64_t bare = V::eq(w.data(), '\n') & ~pairs;
    for (const std::uint64_t taken : {~std::uint64_t{0}, (std::uint64_t{1} << 37) - 1}) {
        std::array<unsigned char, 6 * WINDOW> text{};
        const unsigned len = V::pair_text(
            text.data(), w.data(), jis.data(), taken, m.firsts & taken, m.seconds & taken,
            m.seconds & taken & 0x5A5A5A5A5A5A5A5Au, dropped & taken, bare & taken);
        std::memcpy(r.pair_text.data() + r.pair_text_len, text.data(), len);
        r.pair_text_len += len;
    }
    V::sjis_pairs(w.data(), r.sjis.data());
    std::array<unsigned char, 8 * WINDOW> text{};
    for (const auto& [from, n] : {std::pair{0u, 32u}, {1u, 32u}, {3u, 5u}, {62u, 1u}, {40u, 12u}}) {
        for (bool commas : {false, true}) {
            const unsigned len = V::hex_pairs(text.data(), w.data(), from, n, commas);
            std::memcpy(r.hex.data() + r.hex_len, text.data(), len);
            r.hex_len += len;
        }
    }
    std::array<unsigned char, WINDOW + 1> by_byte{};
    V::sjis_bytes(w.data(), m.firsts, m.seconds, by_byte.data());
    std::memcpy(r.sjis_by_byte.data(), by_byte.data(), WINDOW);
    constexpr std::uint64_t even = 0x5555555555555555u;
    V::sjis_bytes(w.data(), even, ~even, by_byte.data());
    std::memcpy(r.sjis_even.data(), by_byte.data(), WINDOW);
    V::sjis_bytes(w.data(), ~even, even & ~std::uint64_t{1}, by_byte.data());
    std::memcpy(r.sjis_odd.data(), by_byte.data(), WINDOW);
    // Insertions: one of three bytes before the firsts, the seconds and the
    // CRs that are neither; keep: the bytes that are no CR.
    std::array<unsigned char, 3 * WINDOW> out{};
    const std::uint64_t crs = r.eq_cr & ~m.firsts & ~m.seconds;
    r.inserted_len =
        V::insert_bytes(out.data(), w.data(), m.firsts, 0x0E, m.seconds, 0x0F, crs, '!');
    std::memcpy(r.inserted.data(), out.data(), r.inserted_len);
    out.fill(0);
    r.kept_len = V::compress_bytes(out.data(), w.data(), ~r.eq_cr);
    std::memcpy(r.kept.data(), out.data(), r.kept_len);
    return r;
}

// The routines of V against the reference on one window.
template <class V> void expect_same_at(const window_bytes& w, masks m) {
    const results want = run_level<scalar_vectors>(w, m);
    const results got = run_level<V>(w, m);
    ASSERT_EQ(got.eq_cr, want.eq_cr);
    ASSERT_EQ(got.eq_quote, want.eq_quote);
    ASSERT_EQ(got.range_kana, want.range_kana);
    ASSERT_EQ(got.range_low, want.range_low);
    ASSERT_EQ(got.leads, want.leads);
    ASSERT_EQ(got.trails, want.trails);
    ASSERT_EQ(got.odd_leads, want.odd_leads);
    ASSERT_EQ(got.odd_trails, want.odd_trails);
    ASSERT_TRUE(got.jis == want.jis);
    // The checks are those the reports make of the pairs.
    ASSERT_TRUE(want.jis_checked == want.jis);
    ASSERT_EQ(want.bad, m.seconds & ~want.trails);
    ASSERT_EQ(want.rare, m.firsts & rare_leads<scalar_vectors>(w.data()));
    ASSERT_TRUE(got.jis_checked == want.jis_checked);
    ASSERT_EQ(got.bad, want.bad);
    ASSERT_EQ(got.rare, want.rare);
    ASSERT_EQ(got.pair_text_len, want.pair_text_len);
    ASSERT_TRUE(got.pair_text == want.pair_text);
    ASSERT_TRUE(got.sjis == want.sjis);
    ASSERT_EQ(got.hex_len, want.hex_len);
    ASSERT_TRUE(got.hex == want.hex);
    ASSERT_TRUE(got.sjis_by_byte == want.sjis_by_byte);
    ASSERT_TRUE(got.sjis_even == want.sjis_even);
    ASSERT_TRUE(got.sjis_odd == want.sjis_odd);
    ASSERT_EQ(got.inserted_len, want.inserted_len);
    ASSERT_TRUE(got.inserted == want.inserted);
    ASSERT_EQ(got.kept_len, want.kept_len);
    ASSERT_TRUE(got.kept == want.kept);
}

// The routines of the active level against the reference on one window.
void expect_same(const window_bytes& w, masks m) {
    at_active_level([&](auto v) { expect_same_at<decltype(v)>(w, m); });
}

// Each form of the routines the tests check: every level this processor
// runs, and the scalar level's routines with words of 32 bits too, as a
// 32-bit processor runs them. check(form) is given a function that
// compares a window's results with the reference's.
template <class F> void for_each_form(F check) {
    for_each_vector_level([&] { check(expect_same); });
    SCOPED_TRACE("scalar, 32-bit words");
    check(expect_same_at<swar_vectors_of<std::uint32_t>>);
}

TEST(VectorLayer, PlainRoutinesMatchTheByteFunctions) {
    // The reference itself, on the windows of every byte value.
    window_bytes w{};
    for (unsigned b = 0; b < 256; ++b) {
        w.fill(static_cast<unsigned char>(b));
        const std::uint64_t all = ~std::uint64_t{0};
        EXPECT_EQ(scalar_vectors::sjis_leads(w.data()), is_sjis_lead(b) ? all : 0) << b;
        EXPECT_EQ(scalar_vectors::sjis_trails(w.data()), is_sjis_trail(b) ? all : 0) << b;
        unsigned char text[WINDOW];
        EXPECT_EQ(scalar_vectors::hex_pairs(text, w.data(), 7, 1, false), 9u);
        const std::string want = "0x" + std::string{HEX_DIGITS[b >> 4], HEX_DIGITS[b & 15]};
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 9), want + "," + want);
    }
}

// Each pair (a, b) at every place of a window: the window holds a b a b ...
// from byte 0 and, shifted, from byte 1, with the pairs marked both ways.
TEST(VectorLayer, EveryBytePairAtEveryPlace) {
    for_each_form([](auto expect_same) {
        for_each_pair_window([&](const window_bytes& w, unsigned shift) {
            expect_same(w, pairs_of(w, ~std::uint64_t{0}));
            expect_same(w, pairs_of(w, 0x5555555555555555u << shift));
        });
    });
}

TEST(VectorLayer, RandomWindows) {
    for_each_form([](auto expect_same) {
        std::mt19937_64 rng(11);
        window_bytes w{};
        for (int n = 0; n < 20000; ++n) {
            for (unsigned char& c : w)
                c = static_cast<unsigned char>(rng());
            if (n % 2 == 1) // Shift_JIS-like: mostly lead and trail bytes
                for (unsigned char& c : w)
                    c = static_cast<unsigned char>(0x81 + rng() % 0x7C);
            const std::uint64_t some = rng();
            expect_same(w, pairs_of(w, some | rng()));
            if (testing::Test::HasFatalFailure()) return;
        }
    });
}

TEST(VectorLayer, TakenBitsPairFromTheLeft) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 200000; ++n) {
        std::uint64_t starts = rng();
        if (n % 3 == 1) starts &= rng(); // short runs
        if (n % 3 == 2) starts |= rng(); // long runs
        for (bool first_taken : {false, true}) {
            bool carry = first_taken;
            const std::uint64_t got = taken_bits(starts, carry);
            bool taken = first_taken;
            std::uint64_t want = 0;
            for (unsigned i = 0; i < 64; ++i) {
                if (taken) {
                    want |= std::uint64_t{1} << i;
                    taken = false;
                } else {
                    taken = (starts >> i & 1) != 0;
                }
            }
            ASSERT_EQ(got, want) << std::hex << starts << " " << first_taken;
            ASSERT_EQ(carry, taken) << std::hex << starts << " " << first_taken;
        }
    }
}

// The reference against a bit-by-bit count, and every level against it.
TEST(VectorLayer, PrefixXor) {
    std::mt19937_64 rng(3);
    std::vector<std::uint64_t> masks = {0, ~std::uint64_t{0}, 1, std::uint64_t{1} << 63};
    for (int n = 0; n < 10000; ++n) {
        const std::uint64_t some = rng();
        masks.push_back(some & rng());
    }
    for (const std::uint64_t m : masks) {
        std::uint64_t want = 0;
        bool odd = false;
        for (unsigned i = 0; i < 64; ++i) {
            odd ^= ((m >> i) & 1) != 0;
            want |= std::uint64_t{odd} << i;
        }
        ASSERT_EQ(prefix_xor(m), want) << std::hex << m;
    }
    for_each_vector_level([&] {
        for (const std::uint64_t m : masks)
            ASSERT_EQ(at_active_level([m](auto v) { return decltype(v)::prefix_xor(m); }),
                      prefix_xor(m))
                << std::hex << m;
    });
}

#if defined(BYTE_VECTORS_X86)
// The features of a target attribute's list, one by one.
std::vector<std::string> names_of(const char* list) {
    std::vector<std::string> names;
    std::string name;
    for (const char* c = list;; ++c) {
        if (*c == ',' || *c == '\0') {
            names.push_back(name);
            name.clear();
            if (*c == '\0') return names;
        } else {
            name += *c;
        }
    }
}

unsigned feature_bit(const std::string& name) {
    for (unsigned f = 0; f < X86_FEATURE_COUNT; ++f)
        if (name == X86_FEATURES[f].name) return f;
    ADD_FAILURE() << name << " is not in X86_FEATURES";
    return 31;
}

// Every feature a level is compiled for is one its check requires, and no
// other: the mask of a level is its list, bit for bit.
TEST(VectorLevels, EachLevelNeedsWhatItIsCompiledFor) {
    for (const x86_level& l : X86_LEVELS) {
        SCOPED_TRACE(vector_level_name(l.level));
        std::uint32_t want = 0;
        for (const std::string& name : names_of(l.features))
            want |= std::uint32_t{1} << feature_bit(name);
        EXPECT_EQ(l.required, want);
        // Without any one of its features the level does not run, nor does
        // any level compiled for that feature.
        const std::uint32_t all = (std::uint32_t{1} << X86_FEATURE_COUNT) - 1;
        EXPECT_TRUE(x86_level_runs(l.level, all));
        for (const std::string& name : names_of(l.features))
            EXPECT_FALSE(x86_level_runs(l.level, all & ~(std::uint32_t{1} << feature_bit(name))))
                << name;
    }
    // The wider levels use lzcnt (std::countl_zero) and bmi: no check may
    // leave them out.
    EXPECT_NE(X86_LEVELS[1].required & (std::uint32_t{1} << feature_bit("lzcnt")), 0u);
    EXPECT_NE(X86_LEVELS[2].required & (std::uint32_t{1} << feature_bit("bmi")), 0u);
    EXPECT_TRUE(x86_level_runs(vector_level::sse2, 1u << feature_bit("sse2")));
}

#if defined(__clang__)
// lzcnt (ABM) as CPUID tells it, read here apart from the vector layer's
// table, for a compiler that cannot be asked.
bool lzcnt_by_cpuid() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
}
#endif

// The processor's features as read from CPUID against the compiler's own
// reading of them (which also asks the system whether it saves the AVX
// registers): every feature of the table, on the processor the test runs
// on (under qemu-x86_64 too, with features taken away).
TEST(VectorLevels, FeaturesReadAsTheCompilerReadsThem) {
    __builtin_cpu_init();
    const struct {
        const char* name;
        bool has;
    } compiler[] = {
        {"sse2", __builtin_cpu_supports("sse2") != 0},
        {"popcnt", __builtin_cpu_supports("popcnt") != 0},
        {"pclmul", __builtin_cpu_supports("pclmul") != 0},
#if defined(__clang__) // clang knows no "lzcnt" here: CPUID 0x80000001, ECX bit 5
        {"lzcnt", lzcnt_by_cpuid()},
#else
        {"lzcnt", __builtin_cpu_supports("lzcnt") != 0},
#endif
        {"bmi", __builtin_cpu_supports("bmi") != 0},
        {"bmi2", __builtin_cpu_supports("bmi2") != 0},
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"avx512f", __builtin_cpu_supports("avx512f") != 0},
        {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
        {"avx512vl", __builtin_cpu_supports("avx512vl") != 0},
        {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0},
        {"avx512vbmi2", __builtin_cpu_supports("avx512vbmi2") != 0},
    };
    ASSERT_EQ(std::size(compiler), X86_FEATURE_COUNT);
    const std::uint32_t have = x86_processor_features();
    for (const auto& c : compiler)
        EXPECT_EQ(((have >> feature_bit(c.name)) & 1) != 0, c.has) << c.name;
    for (const x86_level& l : X86_LEVELS)
        EXPECT_EQ(vector_level_supported(l.level), x86_level_runs(l.level, have));
}
#endif

TEST(VectorLayer, EveryBuiltLevelIsNamedAndTheWidestIsChosen) {
    EXPECT_TRUE(vector_level_supported(vector_level::scalar));
    unsigned widest = 0;
    for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l)
        if (vector_level_supported(static_cast<vector_level>(l))) widest = l;
    EXPECT_EQ(static_cast<unsigned>(active_vector_level()), widest);
#if defined(__aarch64__)
    EXPECT_STREQ(vector_level_name(vector_level::neon), "neon");
#if defined(BYTE_VECTORS_NEON)
    EXPECT_EQ(active_vector_level(), vector_level::neon);
#endif
#else
    EXPECT_STREQ(vector_level_name(vector_level::avx512), "avx512");
#endif
}

} // namespace
