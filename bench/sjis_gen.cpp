// Writes deterministic, realistic Shift_JIS text to standard output: lines of
// 20 to 120 bytes with CR LF ends, mostly kanji, hiragana and katakana of
// JIS X 0208, with ASCII words, digits, punctuation and some half-width
// katakana. The text ends with the first whole line that reaches SIZE.
//
//   sjis_gen SIZE [SEED]     SIZE in bytes, with an optional K, M or G suffix
#include "sjis_code.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct rng {
    std::uint64_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 16);
    }
    unsigned below(unsigned n) { return next() % n; }
};

void put_jis(std::string& line, unsigned jis) {
    const std::uint16_t s = jis_to_sjis(static_cast<std::uint16_t>(jis));
    line.push_back(static_cast<char>(s >> 8));
    line.push_back(static_cast<char>(s & 0xFF));
}

// One double-byte character: hiragana, kanji, katakana or punctuation.
void put_wide(std::string& line, rng& r) {
    unsigned k = r.below(100);
    if (k < 45)
        put_jis(line, 0x2421 + r.below(0x53)); // hiragana
    else if (k < 80) {
        // kanji of both levels; row 0x4F ends at cell 0x53
        const unsigned row = 0x30 + r.below(0x44);
        const unsigned cell = 0x21 + r.below(row == 0x4F ? 0x33 : 0x5E);
        put_jis(line, row << 8 | cell);
    } else if (k < 93)
        put_jis(line, 0x2521 + r.below(0x56)); // katakana
    else
        put_jis(line, 0x2121 + r.below(0x0C)); // punctuation
}

void put_ascii_word(std::string& line, rng& r) {
    static const char* const words[] = {"MS-DOS", "JIS", "file", "data", "Ver.", "OK",  "CPU",
                                        "(C)",    "No.", "A4",   "PC",   "TEL:", "FAX", "e.g."};
    unsigned k = r.below(3);
    if (k == 0) {
        line += words[r.below(sizeof words / sizeof *words)];
    } else if (k == 1) {
        unsigned n = 1 + r.below(5);
        for (unsigned i = 0; i < n; ++i)
            line.push_back(static_cast<char>('0' + r.below(10)));
    } else {
        static const char punct[] = ",.;:!?()-+/=[]";
        line.push_back(punct[r.below(sizeof punct - 1)]);
    }
    if (r.below(2)) line.push_back(' ');
}

void put_half_kana(std::string& line, rng& r) {
    unsigned n = 2 + r.below(6);
    for (unsigned i = 0; i < n; ++i)
        line.push_back(static_cast<char>(0xA6 + r.below(0x3A)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sjis_gen SIZE[K|M|G] [SEED]\n");
        return 2;
    }
    char* suffix = nullptr;
    std::uint64_t size = std::strtoull(argv[1], &suffix, 10);
    if (*suffix == 'K' || *suffix == 'k')
        size <<= 10;
    else if (*suffix == 'M' || *suffix == 'm')
        size <<= 20;
    else if (*suffix == 'G' || *suffix == 'g')
        size <<= 30;
    rng r{argc > 2 ? std::strtoull(argv[2], nullptr, 10) * 2654435761u + 1 : 88172645463325252u};
    std::string out, line;
    std::uint64_t written = 0;
    while (written < size) {
        line.clear();
        const unsigned target = 20 + r.below(101) - 2;
        while (line.size() < target) {
            unsigned k = r.below(100);
            if (k < 70) {
                unsigned n = 2 + r.below(7); // a Japanese run of 4..16 bytes
                for (unsigned i = 0; i < n; ++i)
                    put_wide(line, r);
            } else if (k < 95) {
                put_ascii_word(line, r);
            } else {
                put_half_kana(line, r);
            }
        }
        line += "\r\n";
        out += line;
        if (out.size() >= (1u << 16) || written + out.size() >= size) {
            if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
            written += out.size();
            out.clear();
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
