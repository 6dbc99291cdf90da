/*
 * Judges which encoding a stream of bytes is in by running a small state machine for each
 * candidate over the same bytes. A machine that meets a byte its encoding cannot have clears its
 * own bit in checks; otherwise it adds to counts of telling characters. All state between bytes
 * lives in code_evidence, so a character may be split between two calls of scan_evidence.
 * evidence_for comes first, then scan_evidence on consecutive pieces, and the looks_ functions
 * read the result without changing it.
 */
#include "code_evidence.h"

#include <cstring>

namespace {

constexpr unsigned char BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char SHIFT_IN = 0x0E; // KANJI_IN
constexpr unsigned char KANJI_OUT = 0x0F;

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t HIGHS = 0x8080808080808080u;

// True when one of the 8 bytes of w is c.
constexpr bool has_byte(std::uint64_t w, unsigned char c) {
    // The XOR turns each byte equal to c into 0, and subtracting 1 from a zero byte borrows into
    // its high bit: with c 0x1B, a byte 0x1B becomes 0x00, then 0xFF, and leaves 0x80. A borrow
    // can mark a higher byte wrongly, but only above a real match, so the yes or no is exact.
    const std::uint64_t t = w ^ (ONES * c);
    return ((t - ONES) & ~t & HIGHS) != 0;
}

// utf8_due is the number of continuation bytes still to come, and utf8_lo and utf8_hi bound the
// next one. E3 81 82 sets it to 2, then 1, then 0, and adds one to utf8_long. Two-byte characters
// are accepted but not counted.
void utf8_byte(code_evidence& e, unsigned char c) {
    if (e.utf8_due != 0) {
        if (c < e.utf8_lo || c > e.utf8_hi) {
            e.checks &= ~CHECK_UTF8;
            return;
        }
        --e.utf8_due;
        // Only the first continuation byte can have a narrower range, so the full one is restored
        // for those after it.
        e.utf8_lo = 0x80;
        e.utf8_hi = 0xBF;
        return;
    }
    if (c < 0x80) return;
    if (c >= 0xC2 && c <= 0xDF) {
        e.utf8_due = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        e.utf8_due = 2;
        if (c == 0xE0) e.utf8_lo = 0xA0; // no overlong forms
        if (c == 0xED) e.utf8_hi = 0x9F; // no surrogates
        ++e.utf8_long;
    } else if (c >= 0xF0 && c <= 0xF4) {
        e.utf8_due = 3;
        if (c == 0xF0) e.utf8_lo = 0x90;
        if (c == 0xF4) e.utf8_hi = 0x8F; // nothing above U+10FFFF
        ++e.utf8_long;
    } else {
        e.checks &= ~CHECK_UTF8;
    }
}

// Pairs are counted at the lead byte; a bad byte after it clears the check, without which
// looks_euc_jp ignores the count. A4 A2 adds one to both euc_pairs and euc_kana_rows.
void euc_byte(code_evidence& e, unsigned char c) {
    if (e.euc_due != 0) {
        const bool fits = e.euc_kana ? c >= 0xA1 && c <= 0xDF : c >= 0xA1 && c <= 0xFE;
        if (!fits) {
            e.checks &= ~CHECK_EUC_JP;
            return;
        }
        --e.euc_due;
        e.euc_kana = false;
        return;
    }
    if (c < 0x80) return;
    if (c >= 0xA1 && c <= 0xFE) {
        e.euc_due = 1;
        if (c <= 0xF4) ++e.euc_pairs; // rows 0xF5..0xFE are user-defined
        if (c == 0xA4 || c == 0xA5) ++e.euc_kana_rows;
    } else if (c == 0x8E) { // a half-width katakana follows
        e.euc_due = 1;
        e.euc_kana = true;
    } else if (c == 0x8F) { // a character of JIS X 0212 follows
        e.euc_due = 2;
        ++e.euc_pairs;
    } else {
        e.checks &= ~CHECK_EUC_JP;
    }
}

// sjis_lead holds the first byte of a pair until its second arrives, and 0 otherwise. 82 A0 adds
// one to sjis_pairs, while A4 A2 passes as two half-width katakana and counts nothing.
void sjis_byte(code_evidence& e, unsigned char c) {
    if (e.sjis_lead != 0) {
        if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC)) {
            // Well-formed EUC-JP is often well-formed Shift_JIS too, of
            // half-width katakana and pairs of lead bytes 0xE0..0xFC: it
            // has no other lead bytes but its single shifts.
            if (e.sjis_lead >= 0xF0)
                ++e.sjis_vendor_pairs;
            else if (e.sjis_lead <= 0x9F && e.sjis_lead != 0x8E && e.sjis_lead != 0x8F)
                ++e.sjis_pairs;
            e.sjis_lead = 0;
        } else {
            e.checks &= ~CHECK_SJIS;
        }
        return;
    }
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) return;
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
        e.sjis_lead = c;
    else
        e.checks &= ~CHECK_SJIS; // 0x80, 0xA0, 0xFD..0xFF: no character
}

// esc is 1 after ESC and 2 after ESC $. ESC $ B 24 22 gives one designation and two iso_bytes,
// which are single bytes and so are halved in looks_iso_2022_jp.
void iso_byte(code_evidence& e, unsigned char c) {
    if (c >= 0x80) {
        e.checks &= ~CHECK_ISO_2022_JP; // a code of 7 bits
        return;
    }
    if (e.esc == 2 && (c == 'B' || c == '@')) {
        ++e.designations;
        e.iso_kanji = true;
        e.esc = 0;
    } else if (e.esc == 1 && c == '$') {
        e.esc = 2;
    } else if (e.esc == 1 && c == '(') {
        e.iso_kanji = false; // a set of single bytes follows
        e.esc = 0;
    } else {
        // An ESC inside an unfinished sequence starts a new one; any other unexpected byte drops
        // it.
        e.esc = c == ESC ? 1 : 0;
        if (e.iso_kanji && c >= 0x21 && c <= 0x7E) ++e.iso_bytes;
    }
}

// Shift-coded JIS as brisel writes it: a code of a run is a row byte
// 0x21..0x98 (lead bytes 0xF0..0xFC give rows past 0x7E) and a cell byte
// 0x21..0x7E, or 00 00 for a pair it could not convert; a run holds no
// line end, and outside runs stand no Shift_JIS lead bytes.
void shift_coded_byte(code_evidence& e, unsigned char c) {
    bool fits = true;
    if (e.shift_half) {
        fits = (c >= 0x21 && c <= 0x7E) || c == 0;
        e.shift_half = false;
        ++e.shift_pairs;
    } else if (e.shift_run) {
        if (c == KANJI_OUT)
            e.shift_run = false;
        else
            fits = (c >= 0x21 && c <= 0x98) || c == 0;
        // A cell byte is due only after a valid row byte, so KANJI_OUT is recognised just between
        // pairs; in the place of a cell it fails the check.
        e.shift_half = e.shift_run && fits;
    } else if (c == SHIFT_IN) {
        e.shift_run = true;
    } else {
        fits = !((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    }
    if (!fits) e.checks &= ~CHECK_SHIFT_CODED;
}

} // namespace

// True when a plain ASCII byte would alter no state. iso_kanji has to be off because such bytes
// are counted as kanji there, and bom has to be settled: 3 for a mark found, 4 for none, less
// while it is still being matched.
bool evidence_at_rest(const code_evidence& e) {
    return e.utf8_due == 0 && e.euc_due == 0 && e.sjis_lead == 0 && e.esc == 0 && !e.iso_kanji &&
           !e.shift_run && e.bom >= 3;
}

code_evidence evidence_for(unsigned checks) {
    code_evidence e;
    e.checks = checks;
    // Without the UTF-8 check the mark is not looked for: looks_utf8 accepts a bom of 3 whatever
    // checks says.
    if ((checks & CHECK_UTF8) == 0) e.bom = 4;
    return e;
}

void scan_evidence(code_evidence& e, const unsigned char* p, std::size_t n) {
    const unsigned char* const end = p + n;
    const bool controls =
        (e.checks & (CHECK_ISO_2022_JP | UNTIL_KANJI_IN | CHECK_SHIFT_CODED)) != 0;
    while (p != end && evidence_open(e)) {
        if (evidence_at_rest(e)) {
            // Skip the bytes that change nothing, 8 at a time.
            while (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                // KANJI_OUT needs no test here, since it changes nothing outside a run. After a
                // break one byte is taken singly, and the skip is tried again from the next.
                if ((w & HIGHS) != 0 || (controls && (has_byte(w, ESC) || has_byte(w, SHIFT_IN))))
                    break;
                p += 8;
            }
            if (p == end) break;
        }
        const unsigned char c = *p++;
        if (e.bom < 3) {
            e.bom = c == BYTE_ORDER_MARK[e.bom] ? static_cast<unsigned char>(e.bom + 1) : 4;
        }
        if (c == SHIFT_IN) {
            e.kanji_in = true;
            if ((e.checks & UNTIL_KANJI_IN) != 0) {
                // Clearing the other bits makes the looks_ functions that depend on them say no;
                // the rest of the buffer is left unread.
                e.checks = UNTIL_KANJI_IN;
                return;
            }
        }
        if ((e.checks & CHECK_UTF8) != 0) utf8_byte(e, c);
        if ((e.checks & CHECK_EUC_JP) != 0) {
            euc_byte(e, c);
            // With SJIS_FOR_EUC set, Shift_JIS is followed only as long as EUC-JP holds. This runs
            // before sjis_byte, so the byte that rules out EUC-JP ends both.
            if ((e.checks & (CHECK_EUC_JP | SJIS_FOR_EUC)) == SJIS_FOR_EUC) e.checks &= ~CHECK_SJIS;
        }
        if ((e.checks & CHECK_SJIS) != 0) sjis_byte(e, c);
        if ((e.checks & CHECK_ISO_2022_JP) != 0) iso_byte(e, c);
        if ((e.checks & CHECK_SHIFT_CODED) != 0) shift_coded_byte(e, c);
    }
}

bool looks_utf8(const code_evidence& e) {
    // This has to precede the test of the mark, which would otherwise still answer yes after
    // KANJI_IN.
    if ((e.checks & UNTIL_KANJI_IN) != 0 && e.kanji_in) return false;
    if (e.bom == 3) return true;
    // A sample that stops inside a character is not accepted until the remaining bytes have been
    // scanned.
    return (e.checks & CHECK_UTF8) != 0 && e.utf8_due == 0 && e.utf8_long >= MIN_EVIDENCE;
}

bool looks_euc_jp(const code_evidence& e) {
    return (e.checks & CHECK_EUC_JP) != 0 && e.euc_due == 0 && e.euc_pairs >= MIN_EVIDENCE &&
           !looks_utf8(e);
}

bool looks_sjis(const code_evidence& e) {
    return (e.checks & CHECK_SJIS) != 0 && e.sjis_lead == 0 && e.sjis_pairs >= MIN_EVIDENCE &&
           !e.kanji_in && !looks_utf8(e);
}

// If Shift_JIS has failed or stops in mid-pair, looks_euc_jp decides alone. If both still fit,
// EUC-JP wins only when the Shift_JIS reading has vendor pairs and no ordinary ones, and kana rows
// are frequent enough.
bool euc_jp_over_sjis(const code_evidence& e) {
    const bool sjis = (e.checks & CHECK_SJIS) != 0 && e.sjis_lead == 0;
    return looks_euc_jp(e) && (!sjis || (e.sjis_vendor_pairs != 0 && e.sjis_pairs == 0 &&
                                         e.euc_kana_rows >= MIN_EVIDENCE));
}

bool looks_iso_2022_jp(const code_evidence& e) {
    return (e.checks & CHECK_ISO_2022_JP) != 0 && e.designations != 0 &&
           e.iso_bytes / 2 >= MIN_EVIDENCE && !e.kanji_in;
}

bool looks_shift_coded(const code_evidence& e) {
    // The run itself may still be open, so a sample can end before KANJI_OUT, but not between a
    // row and its cell.
    return (e.checks & CHECK_SHIFT_CODED) != 0 && !e.shift_half && e.shift_pairs >= MIN_EVIDENCE;
}

// check is a single flag; several combined match no case and give false.
bool looks_like(const code_evidence& e, unsigned check) {
    switch (check) {
    case CHECK_UTF8: return looks_utf8(e);
    case CHECK_EUC_JP: return looks_euc_jp(e);
    case CHECK_SJIS: return looks_sjis(e);
    case CHECK_ISO_2022_JP: return looks_iso_2022_jp(e);
    case CHECK_SHIFT_CODED: return looks_shift_coded(e);
    default: return false;
    }
}
