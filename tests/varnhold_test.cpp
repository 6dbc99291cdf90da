#include "sjis_code.h"
#include "varnhold.h"

#include "banners.h"
#include "run_program.h"
#include "sample_text.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// "0xRR,0xCC" for the two bytes, formatted independently of the program.
std::string hex_pair(unsigned row, unsigned cell) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%02X,0x%02X", row, cell);
    return s;
}

// Input as the program receives it, output as it hands it over; the files
// on disk hold LF-only input and CR LF output.
TEST(Varnhold, EdgeCases) {
    struct {
        const char* name;
        const char* in;
        std::string out;
    } const table[] = {
        {"quoted string becomes a list", "22 82 A0 82 A2 22 0A", "0x24,0x22,0x24,0x24\n"},
        {"no comma outside quotes", "82 A0 82 A2 0A", "0x24,0x220x24,0x24\n"},
        {"C initialiser", "41 3D 7B 22 8A BF 8E 9A 22 7D 0A", "A={0x34,0x41,0x3B,0x7A}\n"},
        {"comma only after a pair", "22 61 82 A0 62 22 0A", "a0x24,0x22,b\n"},
        {"open quote carried over line end", "22 82 A0 0A 82 A2 22 0A", "0x24,0x22,\n0x24,0x24\n"},
        {"lead byte held over line end", "82 0A A0 0A", "\n0x24,0x22\n"},
        {"lead byte held over line ends", "82 0A 0A A0", "\n\n0x24,0x22"},
        {"lead byte held over double quote", "82 22 A0 22 0A", "0x24,0x22\n"},
        {"lead byte held over quote and line end", "82 22 0A A0", "\n0x24,0x22,"},
        {"lead byte held in quotes over line end", "22 82 0A A0 22 0A", "\n0x24,0x22\n"},
        {"invalid pair consumes the space", "81 20 41 0A", "0x00,0x00A\n"},
        {"invalid pair in quotes", "22 81 20 41 22 0A", "0x00,0x00,A\n"},
        {"invalid pair before closing quote", "22 81 20 22 0A", "0x00,0x00\n"},
        {"lead byte before 7F", "88 7F 0A", "0x00,0x00\n"},
        {"lead byte before 00", "88 00 41", "0x00,0x00A"},
        {"lead byte before lead byte", "88 88 0A", "0x2F,0x68\n"},
        {"ideographic space", "81 40", "0x21,0x21"},
        {"lead byte F0", "F0 40", "0x7F,0x21"},
        {"FC FC", "FC FC", "0x98,0x7E"},
        {"half-width katakana copied", "B1 0A", from_hex("B1 0A")},
        {"high bytes copied", "FF 41 0A", from_hex("FF 41 0A")},
        {"0x00 is an ordinary byte", "41 00 42 0A", from_hex("41 00 42 0A")},
        {"0x00 before a quoted pair", "22 00 82 A0 22 0A", from_hex("00") + "0x24,0x22\n"},
        {"single bytes that are not lead bytes", "80 A0 FD FE 7F 5C 2C",
         from_hex("80 A0 FD FE 7F 5C 2C")},
        {"empty string", "22 22 0A", "\n"},
        {"backslash is no escape", "22 5C 22 82 A0 0A", "\\0x24,0x22\n"},
        {"odd quotes carry over lines", "22 0A 41 0A 82 A0 22 0A", "\nA\n0x24,0x22\n"},
        {"no line end at the end", "41 42", "AB"},
        {"ends in quotes after a trail byte", "22 82 A0", "0x24,0x22,"},
        {"lone lead byte at end", "41 82", "A"},
        {"open quote leaves no trace", "41 22", "A"},
        {"empty", "", ""},
    };
    std::vector<program_case> cases;
    for (const auto& t : table)
        cases.push_back({t.name, from_hex(t.in), crlf(t.out)});
    check_program_cases(VARNHOLD_EXE, cases, crlf(banner_sjis(VARNHOLD_BANNER)));
}

// Files as they stand on disk, with CRs and Ctrl-Z, and the output files.
TEST(Varnhold, DiskLevelCases) {
    const std::string letters = repeat("a", 1020);
    const program_case cases[] = {
        {"CR LF line ends", from_hex("22 8A BF 8E 9A 22 0D 0A 41 0D 0A"),
         "0x34,0x41,0x3B,0x7A\r\nA\r\n"},
        {"lone CR dropped", from_hex("41 0D 42 0D 0A"), "AB\r\n"},
        {"CR CR LF", from_hex("41 0D 0D 0A"), "A\r\n"},
        {"CR at the end", from_hex("41 0D"), "A"},
        {"CR is never a trail byte", from_hex("82 0D A0 0D 0A"), "0x24,0x22\r\n"},
        {"lead byte before CR LF", from_hex("82 0D 0A A0 0D 0A"), "\r\n0x24,0x22\r\n"},
        {"Ctrl-Z inside a line", from_hex("41 42 1A 43 0D 0A"), "AB"},
        {"Ctrl-Z after a trail byte in quotes", from_hex("22 82 A0 1A 22 0D 0A"), "0x24,0x22,"},
        {"Ctrl-Z after a lead byte", from_hex("41 82 1A A0"), "A"},
        {"Ctrl-Z first", from_hex("1A 41 0D 0A"), ""},
        {"Ctrl-Z at the end of the file", from_hex("41 0D 0A 1A"), "A\r\n"},
        // The chunk is counted after the CRs are dropped.
        {"CRs inside a long line", "\"" + repeat("a", 1019) + "\r\r\x82\xA0\"\r\n",
         repeat("a", 1019) + "0x24,0x22\r\n"},
        {"1025-byte line with CR LF", "\"" + letters + "\x82\xA0\"\r\n",
         letters + "0x24,0x22,\r\n"},
    };
    check_program_cases(VARNHOLD_EXE, cases, crlf(banner_sjis(VARNHOLD_BANNER)));
}

// Lines longer than the chunk: the look-ahead for the comma sees only the
// current chunk, and the state carries over chunk boundaries.
TEST(Varnhold, LongLines) {
    const std::string a1020 = repeat("a", 1020), a1019 = repeat("a", 1019);
    const std::string a1021 = repeat("a", 1021);
    const program_case cases[] = {
        // 1023 bytes end with the trail byte; the closing quote is in the
        // next chunk, so the comma is written.
        {"1025 bytes, 1020 letters", "\"" + a1020 + "\x82\xA0\"\n", crlf(a1020 + "0x24,0x22,\n")},
        // The closing quote is byte 1023; the LF alone makes the second chunk.
        {"1025 bytes, 1019 letters", "\"" + a1019 + "\x82\xA0\"\n", crlf(a1019 + "0x24,0x22\n")},
        // The lead byte ends the first chunk, the trail byte starts the next.
        {"pair split by the chunk boundary", "\"" + a1021 + "\x82\xA0\"\n",
         crlf(a1021 + "0x24,0x22\n")},
        {"pair split outside quotes", repeat("b", 1022) + "\x8A\xBF\n",
         crlf(repeat("b", 1022) + "0x34,0x41\n")},
        // Chunks are counted from the start of each line.
        {"after a short line", "x\n\"" + a1020 + "\x82\xA0\"\n",
         crlf("x\n" + a1020 + "0x24,0x22,\n")},
        {"1022 bytes and LF are one chunk", "\"" + repeat("a", 1018) + "\x82\xA0\"\n",
         crlf(repeat("a", 1018) + "0x24,0x22\n")},
        {"0x00 bytes in a long line", "\"" + repeat(std::string(1, '\0'), 1020) + "\x82\xA0\"\n",
         crlf(repeat(std::string(1, '\0'), 1020) + "0x24,0x22,\n")},
        {"a line of 3000 pairs in quotes", "\"" + repeat("\x8A\xBF", 3000) + "\"\n",
         crlf(repeat("0x34,0x41,", 2999) + "0x34,0x41\n")},
    };
    check_program_cases(VARNHOLD_EXE, cases, crlf(banner_sjis(VARNHOLD_BANNER)));
}

// A quoted pair at every offset across the first two chunk boundaries: the
// comma appears only where the trail byte is the last byte of a chunk.
TEST(Varnhold, QuotedPairAtEveryOffsetOfALongLine) {
    for (std::size_t k = 0; k <= 2100; ++k) {
        const std::string letters = repeat("a", k);
        const std::string in = '"' + letters + "\x82\xA0\"\n";
        // bytes 0..1022 make the first chunk, 1023..2045 the second
        const bool chunk_end = k + 2 == 1022 || k + 2 == 2045;
        const std::string want = letters + "0x24,0x22" + (chunk_end ? "," : "") + "\n";
        ASSERT_EQ(run_filter(varnhold_filter, in, cr_rule::every).out, crlf(want)) << k;
    }
}

// Every byte on its own and as the second byte after a lead byte: the order
// of the rules (LF, double quote, trail byte, lead byte, other).
TEST(Varnhold, EveryByteValue) {
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + to_hex(std::string(1, static_cast<char>(b))));
        const std::string byte(1, static_cast<char>(b));
        std::string alone;
        if (b == '\n')
            alone = "\n\n";
        else if (b == '"' || b == '\r' || is_sjis_lead(b))
            alone = "\n";
        else if (b != CTRL_Z)
            alone = byte + "\n";
        EXPECT_EQ(hex_bytes{run_filter(varnhold_filter, byte + "\n", cr_rule::every).out},
                  hex_bytes{crlf(alone)});

        // After the lead byte 0x88, in quotes. An LF or a double quote
        // leaves the lead byte held, and Z completes the pair 0x885A.
        std::string paired;
        if (b == '\n')
            paired = "\n0x2F,0x3B,\n";
        else if (b == '"')
            paired = "0x2F,0x3B\n"; // the quote closed the string
        else if (b == '\r')
            paired = "0x2F,0x3B,\n"; // the CR never arrives
        else if (b == CTRL_Z)
            paired = "";
        else if (!is_sjis_trail(b))
            paired = "0x00,0x00,Z\n";
        else
            paired = hex_pair(sjis_to_jis(static_cast<std::uint16_t>(0x8800 | b)) >> 8,
                              sjis_to_jis(static_cast<std::uint16_t>(0x8800 | b)) & 0xFF) +
                     ",Z\n";
        const std::string in = "\"\x88" + byte + "Z\n";
        EXPECT_EQ(hex_bytes{run_filter(varnhold_filter, in, cr_rule::every).out},
                  hex_bytes{crlf(paired)});
    }
}

// Each assigned character on a line of its own: its hex pair is its EUC-JP
// bytes less 0x80 each.
TEST(Varnhold, EveryAssignedCharacterAgreesWithEucJp) {
    const auto& chars = assigned_chars();
    ASSERT_EQ(chars.size(), 6879u) << "JIS X 0208 has 6879 characters";
    std::string in, want;
    for (const assigned_char& c : chars) {
        in += {static_cast<char>(c.s1), static_cast<char>(c.s2), '\r', '\n'};
        want += hex_pair(c.e1 - 0x80u, c.e2 - 0x80u) + "\r\n";
    }
    run_result r = run_program(VARNHOLD_EXE, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == want) << "output differs from the oracle";
}

// Builds Shift_JIS text and, beside it, the output the filter must give,
// the hex pairs taken from the converter's EUC-JP bytes of the whole text.
struct oracle_text {
    std::string sjis;
    struct element {
        std::size_t pos, size;
        bool comma; // a quoted character that the closing quote does not follow
    };
    std::vector<element> elements; // everything but the double quotes

    void add(std::string_view s, bool comma = false) {
        elements.push_back({sjis.size(), s.size(), comma});
        sjis += s;
    }
    void quote() { sjis += '"'; }

    std::string expected() const {
        const std::string euc = shell_filter("iconv -f SHIFT_JIS -t EUC-JP", sjis);
        EXPECT_EQ(euc.size(), sjis.size());
        std::string out;
        for (const element& e : elements) {
            const std::string bytes = euc.substr(e.pos, e.size);
            if (static_cast<unsigned char>(bytes[0]) >= 0xA1) {
                out += hex_pair(static_cast<unsigned char>(bytes[0]) - 0x80u,
                                static_cast<unsigned char>(bytes[1]) - 0x80u);
                if (e.comma) out += ',';
            } else {
                out += bytes;
            }
        }
        return out;
    }
};

std::string random_ascii(std::mt19937& rng) {
    // printable ASCII but the double quote, and now and then a line end
    if (rng() % 40 == 0) return "\n";
    char c;
    do
        c = static_cast<char>(0x20 + rng() % 0x5F);
    while (c == '"');
    return std::string(1, c);
}

TEST(Varnhold, AgreesWithEucJpOracleOnLargeText) {
    std::mt19937 rng(7);
    oracle_text t;
    while (t.sjis.size() < 300000) {
        if (rng() % 3 == 0)
            t.add(random_ascii(rng));
        else
            t.add(random_char(rng));
        // now and then a line far longer than the line buffer
        if (rng() % 20000 == 0)
            for (int i = 0; i < 2500; ++i)
                t.add(random_char(rng));
    }
    run_result r = run_program(VARNHOLD_EXE, crlf(t.sjis));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == crlf(t.expected())) << "output differs from the oracle";
}

// Quoted strings of characters (now and then an ASCII byte or a line end
// among them) become lists: a comma after each character but the last.
TEST(Varnhold, QuotedStringsAgreeWithEucJpOracle) {
    std::mt19937 rng(11);
    oracle_text t;
    std::size_t line_start = 0;
    while (t.sjis.size() < 200000) {
        // keep each line well inside one chunk
        if (t.sjis.size() - line_start > 600) {
            t.add("\n");
            line_start = t.sjis.size();
        }
        if (rng() % 2 == 0) {
            const std::string a = random_ascii(rng);
            t.add(a);
            if (a == "\n") line_start = t.sjis.size();
            continue;
        }
        t.quote();
        const std::size_t n = rng() % 12;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned kind = rng() % 30;
            if (kind == 0) {
                t.add("\n");
                line_start = t.sjis.size();
            } else if (kind < 3) {
                t.add(std::string(1, static_cast<char>('a' + rng() % 26)));
            } else {
                t.add(random_char(rng), i + 1 < n);
            }
        }
        t.quote();
    }
    run_result r = run_program(VARNHOLD_EXE, crlf(t.sjis));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == crlf(t.expected())) << "output differs from the oracle";
}

// Random bytes drawn mostly from the bytes that matter to the conversion:
// double quotes, line ends and CRs, lead bytes alone and in runs of pairs,
// pairs with invalid trail bytes or a quote or LF after the lead byte, 0x00,
// letters, and now and then a line far longer than a chunk.
std::string random_sjis_bytes(std::size_t size, unsigned seed) {
    static const unsigned char pool[] = {0x22, 0x22, 0x0A, 0x0D, 0x81, 0x9F, 0xE0,
                                         0xFC, 0x40, 0x7E, 0x7F, 0x80, 0xA0, 0xB1,
                                         0xFD, 0x00, 0x2C, 0x5C, 0x41, 0x20};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        const unsigned k = rng() % 10;
        if (k == 0) {
            s.push_back(static_cast<char>(rng() % 256));
        } else if (k < 3) {
            s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        } else if (k < 6) {
            // a run of pairs, in quotes or not
            const bool quoted = rng() % 2 == 0;
            if (quoted) s.push_back('"');
            for (unsigned n = rng() % 20; n > 0; --n) {
                s.push_back(
                    static_cast<char>(rng() % 2 ? 0x81 + rng() % 0x1F : 0xE0 + rng() % 0x1D));
                s.push_back(static_cast<char>(rng() % 16 == 0 ? rng() % 256 : 0x40 + rng() % 0xBD));
            }
            if (quoted) s.push_back('"');
        } else if (k < 9) {
            for (unsigned n = rng() % 24; n > 0; --n)
                s.push_back(static_cast<char>(rng() % 16 == 0 ? '\n' : 'a' + rng() % 26));
        } else if (rng() % 16 == 0) {
            // a line of several chunks: quoted pairs, the quote now and then
            // at a chunk boundary
            s.push_back('\n');
            const std::size_t line = s.size();
            while (s.size() - line < 3000) {
                if (rng() % 4 == 0) s.push_back('"');
                s += rng() % 3 ? "\x8A\xBF" : "b";
            }
            s.push_back('"');
        }
    }
    // Ctrl-Z would end the input.
    std::replace(s.begin(), s.end(), static_cast<char>(CTRL_Z), 'z');
    return s;
}

TEST(Varnhold, BulkLoopMatchesPlainLoop) {
    for_each_vector_level([&] {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const filter_result want = expect_bulk_as_plain(
                varnhold_filter, varnhold_filter_bulk, random_sjis_bytes(3000 + seed * 700, seed),
                cr_rule::every, "seed " + std::to_string(seed));
            EXPECT_EQ(want.status, 0);
        }
        // Output longer than the output buffer, with pairs across every boundary.
        const std::string big = random_sjis_bytes(600000, 99);
        const std::string want = run_filter(varnhold_filter, big, cr_rule::every).out;
        ASSERT_GT(want.size(), 2 * STREAM_BLOCK);
        EXPECT_TRUE(run_filter(varnhold_filter_bulk, big, cr_rule::every).out == want);
        EXPECT_TRUE(run_filter(varnhold_filter_bulk, big, cr_rule::every, 4097).out == want);
    });
}

// Every lead byte with every second byte, in runs of pairs in quotes and
// out of them, so that each pair goes through the block conversion.
TEST(Varnhold, BulkLoopConvertsEveryPair) {
    for_each_vector_level([&] {
        std::string pairs;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead)
            for (unsigned b = 0; b < 256; ++b)
                if (is_sjis_lead(lead) && b != '"' && b != '\n' && b != '\r' && b != CTRL_Z)
                    pairs += {static_cast<char>(lead), static_cast<char>(b)};
        for (const std::string& input : {pairs, "\"" + pairs, "a\"" + pairs + "\""}) {
            const std::string want = run_filter(varnhold_filter, input, cr_rule::every).out;
            EXPECT_TRUE(run_filter(varnhold_filter_bulk, input, cr_rule::every).out == want);
        }
    });
}

// The chunk boundaries, counted by the fast loop rather than read: a quoted
// pair and the closing quote at every offset across the first two chunk
// boundaries of a long line, after a short line, with the look-ahead across
// block boundaries of several sizes.
TEST(Varnhold, BulkLoopCountsChunks) {
    for_each_vector_level([&] {
        for (const char* before : {"", "x\n", "\"\"\n"}) {
            // The trail byte ends the first chunk at k = 1020, the second at 2043.
            for (std::size_t k = 1010; k <= 2055; ++k) {
                if (k == 1031) k = 2033;
                const std::string input = before + ('"' + repeat("a", k) + "\x82\xA0\"\n");
                const std::string want = run_filter(varnhold_filter, input, cr_rule::every).out;
                for (std::size_t block : {1, 3, 16, 1024, 65536})
                    ASSERT_EQ(run_filter(varnhold_filter_bulk, input, cr_rule::every, block).out,
                              want)
                        << k << " letters, block " << block;
            }
        }
        // Pairs to the end of the input: the comma after the last one.
        for (std::size_t k = 0; k < 40; ++k) {
            const std::string input = '"' + repeat("\x8A\xBF", k) + "\x82\xA0";
            for (std::size_t block : {1, 2, 17, 65536})
                ASSERT_EQ(run_filter(varnhold_filter_bulk, input, cr_rule::every, block).out,
                          run_filter(varnhold_filter, input, cr_rule::every).out)
                    << k << " pairs, block " << block;
        }
    });
}

} // namespace

namespace {

// The look-ahead of the comma rule sees the current chunk only: a quoted
// pair that ends the input ends its chunk, and gets its comma even though
// the line buffer still holds a double quote just past it from the longer
// chunk before.
TEST(Varnhold, LookAheadStopsAtTheEndOfTheChunk) {
    constexpr std::size_t j = 100;
    // 1023 bytes, quotes at 0, j and j + 1: the string is open after them.
    const std::string first = '"' + repeat("a", j - 1) + "\"\"" + repeat("a", 1023 - j - 2);
    // The pair's trail byte is byte j - 1 of the last chunk.
    const std::string input = first + repeat("b", j - 2) + "\x82\xA0";
    const std::string want = repeat("a", 1020) + repeat("b", j - 2) + "0x24,0x22,";
    EXPECT_EQ(run_filter(varnhold_filter, input, cr_rule::every).out, want);
    for_each_vector_level(
        [&] { EXPECT_EQ(run_filter(varnhold_filter_bulk, input, cr_rule::every).out, want); });
}

} // namespace
