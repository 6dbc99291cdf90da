/*
 * Makes Shift_JIS test data with std::mt19937 and plain remainders, so a given size and seed yield
 * the same bytes with any standard library. The two text makers append whole characters until the
 * size is reached, while random_char draws single characters from a table of assigned codes. That
 * table is built on first use by one converter run over all candidate pairs, then shared for the
 * rest of the process.
 */
#include "sample_text.h"

#include "run_program.h"
#include "sjis_code.h"

#include <utility>

// The result can be one byte longer than size, because a pair begun at size - 1 is still finished.
std::string random_kanji_text(std::size_t size, unsigned seed, bool with_kana) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < size) {
        unsigned kind = rng() % 10;
        if (kind < 5) {
            // hiragana, katakana and kanji rows
            unsigned lead = kind == 0 ? 0x82 : kind == 1 ? 0x83 : 0x88 + rng() % 0x18;
            // Gives 0x9F..0xEE, since lead 0x88 holds kanji only from 0x9F up. The next two lines
            // replace it with 0x9F..0xF1 for hiragana and 0x40..0x7E for katakana, which stops
            // short of 0x7F.
            unsigned trail = 0x9F + rng() % 0x50;
            if (lead == 0x82) trail = 0x9F + rng() % 0x53;
            if (lead == 0x83) trail = 0x40 + rng() % 0x3F;
            s.push_back(static_cast<char>(lead));
            s.push_back(static_cast<char>(trail));
        } else if (kind == 9 && rng() % 4 == 0) {
            s.append(rng() % 8 == 0 ? "\n" : " ");
        } else if (with_kana && kind == 8) {
            s.push_back(static_cast<char>(0xA1 + rng() % 0x3F));
        } else {
            // '0' to 'z', so a double quote never occurs but a backslash can.
            s.push_back(static_cast<char>('0' + rng() % 75));
        }
    }
    return s;
}

std::string random_sjis_text(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    auto trail = [&] {
        // For example 0x7E stays, 0x7F becomes 0x80 and 0xFB becomes 0xFC.
        const unsigned t = 0x40 + rng() % 0xBC; // 0x40..0xFB, then 0x7F moved up
        return t >= 0x7F ? t + 1 : t;
    };
    while (s.size() < size) {
        unsigned lead = 0, tr = 0;
        switch (rng() % 8) {
        case 0: // hiragana
            lead = 0x82;
            tr = 0x9F + rng() % 0x53;
            break;
        case 1: // katakana, 0x8340..0x8396 without 0x7F
            lead = 0x83;
            tr = 0x40 + rng() % 0x56;
            tr += tr >= 0x7F;
            break;
        case 2: // level 1 kanji, rows 17..46
            // Leads 0x89..0x97 leave out 0x88 and 0x98, whose rows are only partly level 1 kanji.
            lead = 0x89 + rng() % 0x0F;
            tr = trail();
            break;
        case 3: // level 2 kanji, rows 63..82
            lead = 0xE0 + rng() % 0x0A;
            tr = trail();
            break;
        case 4:
        // The continue goes on with the while loop, skipping the pair appended below the switch.
        case 5: s.push_back(static_cast<char>(0xA1 + rng() % 0x3F)); continue;
        case 6: s.push_back(rng() % 4 == 0 ? '\n' : '\\'); continue;
        default: s.push_back(static_cast<char>(0x20 + rng() % 0x5F)); continue;
        }
        s.push_back(static_cast<char>(lead));
        s.push_back(static_cast<char>(tr));
    }
    return s;
}

const std::vector<assigned_char>& assigned_chars() {
    static const std::vector<assigned_char> chars = [] {
        std::vector<std::pair<unsigned, unsigned>> codes;
        std::string lines;
        for (unsigned s1 = 0x81; s1 <= 0xEF; ++s1)
            for (unsigned s2 = 0x40; s2 <= 0xFC; ++s2)
                if (is_sjis_lead(s1) && is_sjis_trail(s2)) {
                    codes.emplace_back(s1, s2);
                    lines += {static_cast<char>(s1), static_cast<char>(s2), '\n'};
                }
        // -c drops what it cannot convert; each code keeps its own line.
        const std::string euc = shell_filter("{ iconv -c -f SHIFT_JIS -t EUC-JP || true; }", lines);
        std::vector<assigned_char> found;
        std::size_t pos = 0;
        for (const auto& [s1, s2] : codes) {
            const std::size_t lf = euc.find('\n', pos);
            if (lf == std::string::npos) break;
            // A dropped code leaves an empty line, so line n still belongs to codes[n].
            const std::string e = euc.substr(pos, lf - pos);
            pos = lf + 1;
            if (e.size() == 2 && static_cast<unsigned char>(e[0]) >= 0xA1 &&
                static_cast<unsigned char>(e[1]) >= 0xA1)
                found.push_back({static_cast<unsigned char>(s1), static_cast<unsigned char>(s2),
                                 static_cast<unsigned char>(e[0]),
                                 static_cast<unsigned char>(e[1])});
        }
        return found;
    }();
    return chars;
}

std::string random_char(std::mt19937& rng) {
    // The table must not be empty, as its size is the divisor.
    const assigned_char& c = assigned_chars()[rng() % assigned_chars().size()];
    return {static_cast<char>(c.s1), static_cast<char>(c.s2)};
}
