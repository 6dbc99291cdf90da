// What the bytes of a whole input say about the code it is in, for the
// hints that name the code of a file given to the wrong program. The input
// is looked at as it was read (CRs included, up to a Ctrl-Z that ended
// it), a block at a time; every check carries its state over the block
// edges, so how the input was cut into reads changes nothing. A check stops
// as soon as the bytes rule its code out, so on the input a program
// expects the look costs next to nothing.
#ifndef CODE_EVIDENCE_H
#define CODE_EVIDENCE_H

#include <cstddef>
#include <cstdint>

// Which checks a program wants.
enum evidence_check : unsigned {
    CHECK_UTF8 = 1,        // well-formed UTF-8, or a byte-order mark
    CHECK_EUC_JP = 2,      // well-formed EUC-JP
    CHECK_SJIS = 4,        // well-formed Shift_JIS with double-byte characters
    CHECK_ISO_2022_JP = 8, // 7 bits, with ESC $ B or ESC $ @, and no KANJI_IN (0x0E)
    // Every check gives up at the first KANJI_IN: shift-coded JIS text
    // has one, text in the other codes has none.
    UNTIL_KANJI_IN = 16,
    // The Shift_JIS check is there only to tell EUC-JP from Shift_JIS, and
    // gives up with the EUC-JP check.
    SJIS_FOR_EUC = 32,
    // Shift-coded JIS text as brisel writes it: runs of JIS codes between
    // KANJI_IN and KANJI_OUT, and no Shift_JIS lead byte outside them.
    CHECK_SHIFT_CODED = 64,
};

// The double-byte characters (UTF-8: sequences of three or four bytes) a
// code needs to show in an input before a hint names it; a byte-order mark
// is enough by itself. Measured on short pieces of correct Shift_JIS text
// (every run of 1 to 30 characters of 30 sentences of Japanese prose,
// notices and messages, and 160,000 random strings of 2 to 32 characters
// drawn from every CP932 character, half-width katakana and ASCII): some
// read as UTF-8 with up to 2 such sequences, none with 3, and none as
// EUC-JP or ISO-2022-JP; while one line of real Japanese text in UTF-8,
// EUC-JP or ISO-2022-JP holds 8 or more. So 4: twice the worst seen.
inline constexpr std::uint64_t MIN_EVIDENCE = 4;

struct code_evidence {
    unsigned checks = 0; // evidence_check bits; those ruled out are taken away

    // UTF-8: the bytes still due in the current sequence and the range of
    // the next one; the sequences of three or four bytes seen.
    unsigned char utf8_due = 0;
    unsigned char utf8_lo = 0x80;
    unsigned char utf8_hi = 0xBF;
    std::uint64_t utf8_long = 0;
    // A byte-order mark: how many of its bytes begin the input, 3 when it
    // is there, 4 when it is not.
    unsigned char bom = 0;

    // EUC-JP: a byte still due (and, after 0x8E, its range); the
    // characters of JIS X 0208 (rows 0xA1..0xF4) and JIS X 0212 seen.
    unsigned char euc_due = 0;
    bool euc_kana = false;
    std::uint64_t euc_pairs = 0;
    std::uint64_t euc_kana_rows = 0; // of them, hiragana and katakana (rows 0xA4, 0xA5)

    // Shift_JIS: the lead byte that waits for its trail byte, or 0; the
    // pairs seen whose lead byte EUC-JP never makes (0x81..0x9F other than
    // its single shifts 0x8E and 0x8F), as every hiragana, katakana and
    // common kanji has; the pairs of lead bytes 0xF0..0xFC, which have no
    // JIS X 0208 character and which EUC-JP makes of its last rows.
    unsigned char sjis_lead = 0;
    std::uint64_t sjis_pairs = 0;
    std::uint64_t sjis_vendor_pairs = 0;

    // ISO-2022-JP: how much of ESC $ B (or ESC $ @), or of the ESC ( that
    // ends its characters, has just been read; the designations of JIS X
    // 0208 seen; whether its characters are being read, and the bytes of
    // them. A KANJI_IN was read.
    unsigned char esc = 0;
    std::uint64_t designations = 0;
    bool iso_kanji = false;
    std::uint64_t iso_bytes = 0;
    bool kanji_in = false;

    // Shift-coded JIS: inside a run; the first byte of a code read; the
    // codes seen.
    bool shift_run = false;
    bool shift_half = false;
    std::uint64_t shift_pairs = 0;
};

// Starts the checks of the bits given.
code_evidence evidence_for(unsigned checks);

// The next n bytes of the input.
void scan_evidence(code_evidence& e, const unsigned char* p, std::size_t n);

// True when some check is still open.
inline bool evidence_open(const code_evidence& e) {
    return (e.checks & (CHECK_UTF8 | CHECK_EUC_JP | CHECK_SJIS | CHECK_ISO_2022_JP)) != 0;
}

// True when bytes below 0x80 other than ESC and KANJI_IN change nothing
// now: no check is in the middle of a sequence, and a byte-order mark is
// ruled in or out. A scan may skip them.
bool evidence_at_rest(const code_evidence& e);

// What the whole input was, once it has ended. A code counts only where
// the evidence is clear: the whole input well-formed in it, with
// MIN_EVIDENCE characters at least that only it makes of these bytes.
bool looks_utf8(const code_evidence& e);        // a mark, or a sequence of 3 or 4 bytes
bool looks_euc_jp(const code_evidence& e);      // and two-byte characters; not UTF-8
bool looks_sjis(const code_evidence& e);        // and pairs EUC-JP never makes; not UTF-8
bool looks_iso_2022_jp(const code_evidence& e); // a designation and no KANJI_IN
bool looks_shift_coded(const code_evidence& e); // and codes in runs
// Text that looks like EUC-JP and, by the Shift_JIS check, is no
// well-formed Shift_JIS or, read as Shift_JIS, holds characters of lead
// bytes 0xF0..0xFC and none that EUC-JP never makes, and MIN_EVIDENCE
// hiragana or katakana in EUC-JP (which as Shift_JIS are the rare
// half-width marks 0xA4 and 0xA5, each before another half-width
// katakana). Other text that is well-formed in both (half-width katakana
// in pairs, kanji of lead bytes 0xE0..0xEF) is taken for Shift_JIS.
bool euc_jp_over_sjis(const code_evidence& e);

// The looks_ function of one check: CHECK_UTF8, CHECK_EUC_JP, CHECK_SJIS,
// CHECK_ISO_2022_JP or CHECK_SHIFT_CODED; false for any other.
bool looks_like(const code_evidence& e, unsigned check);

#endif
