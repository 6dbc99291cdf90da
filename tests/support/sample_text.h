// Texts, and the characters they are made of, shared by a program's own
// tests and the test of every program at every block size.
#ifndef TEST_SAMPLE_TEXT_H
#define TEST_SAMPLE_TEXT_H

#include <cstddef>
#include <random>
#include <string>
#include <vector>

// Shift_JIS text made of ASCII and of the JIS X 0208 characters that the
// system converter knows, with lines much longer than a stream block;
// with_kana puts half-width katakana among them.
std::string random_kanji_text(std::size_t size, unsigned seed, bool with_kana);

// Valid Shift_JIS text of the characters that the system converter knows:
// ASCII (backslash and tilde included), half-width katakana, hiragana,
// katakana (ソ has the trail byte 0x5C) and kanji of both levels, whose trail
// bytes cover 0x40..0xFC.
std::string random_sjis_text(std::size_t size, unsigned seed);

// The Shift_JIS codes of every assigned JIS X 0208 character (lead bytes up
// to 0xEF), found by glibc's converter, with their EUC-JP bytes.
struct assigned_char {
    unsigned char s1, s2, e1, e2;
};
const std::vector<assigned_char>& assigned_chars();

// One of the assigned characters, its two Shift_JIS bytes.
std::string random_char(std::mt19937& rng);

#endif
