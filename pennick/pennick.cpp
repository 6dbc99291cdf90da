#include "pennick.h"

#include "bulk_driver.h"
#include "kana_escape.h"
#include "sjis_code.h"
#include "window_changes.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr report_kind KINDS[] = {
    {"dellmoor will stop with a syntax error at this backslash (an x or X after it, and then no "
     "two hexadecimal digits), and lose the rest of the text",
     report_form::once},
    {"backslashes (0x5C, also as the second byte of a double-byte character) that dellmoor "
     "will not give back as they stand",
     report_form::count},
};
static_assert(std::size(KINDS) == PENNICK_REPORT_KINDS && PENNICK_REPORT_KINDS <= REPORT_KINDS);

// How dellmoor will read the text pennick writes, as far as the report
// needs: its states, followed on the bytes pennick reads. To dellmoor every
// byte 0x5C is a backslash, a trail byte too, and so is the first byte of
// each kana escape pennick writes; a backslash not in an escape is copied
// with the byte after it, whatever that is, so backslashes pair from the
// left.
enum class dellmoor_reading : unsigned char {
    text,             // no backslash pending
    backslash_read,   // a backslash, which takes the next byte with it
    escape_opened,    // a backslash and an x or X
    first_digit_read, // and one hexadecimal digit, its value times 16 in escape_value
    stopped,          // a syntax error: dellmoor reads no further
};

struct pennick_state {
    bool trail_expected = false; // the previous byte was a lead byte
    dellmoor_reading reading = dellmoor_reading::text;
    bool escape_as_written = false; // the escape so far is x and digits 0-9, A-F
    std::uint16_t escape_value = 0;
    std::uint64_t backslash_at = 0; // file offset of the backslash of reading
    input_report report;
};

// What a byte that is not copied becomes: CR LF for an LF with no CR
// before it, the kana escape for a half-width katakana byte standing alone.
constexpr std::array<byte_spelling, 256> make_replacements() {
    std::array<byte_spelling, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        if (b == '\n')
            t[b] = {{'\r', '\n', 0, 0}, 2};
        else if (is_half_width_kana(b))
            t[b] = kana_escape(b);
    }
    return t;
}

constexpr std::array<byte_spelling, 256> REPLACEMENTS = make_replacements();

// The bytes whose reading a backslash before them changes: a backslash, an
// x or X, a half-width katakana byte (written as an escape). 1 for each,
// in a word of a mask.
constexpr std::array<std::uint64_t, 256> make_backslash_followers() {
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = b == '\\' || b == 'x' || b == 'X' || is_half_width_kana(b) ? 1 : 0;
    return t;
}

constexpr std::array<std::uint64_t, 256> BACKSLASH_FOLLOWERS = make_backslash_followers();

struct pennick_kernel {
    using state = pennick_state;
    static constexpr cr_rule rule = PENNICK_RULE;
    static constexpr std::size_t WINDOW_READ = WINDOW + 1;
    // Four bytes for each of 64, and the stray bytes of the last copy.
    static constexpr std::size_t MAX_WINDOW_OUT = 5 * WINDOW;
    static constexpr int STOP_STATUS = 0;
    // Lines are counted only up to the first backslash lost, which real
    // text soon has (the second byte of many kanji is 0x5C). An escape
    // that stops dellmoor is rare: a count kept for it would go over
    // every byte of most files, and a later one has its line read from
    // the file.
    static constexpr unsigned LINE_KINDS = 1u << PENNICK_BACKSLASHES_LOST;
    // Text in UTF-8 would have its bytes 0xA1..0xDF written as escapes;
    // ISO-2022-JP text has no half-width katakana bytes to escape.
    static constexpr unsigned EVIDENCE =
        CHECK_UTF8 | CHECK_EUC_JP | CHECK_SJIS | SJIS_FOR_EUC | CHECK_ISO_2022_JP;

    // One byte through the conversion. Pairs are counted from the start of
    // the text: the byte after a lead byte is its trail byte, copied
    // unexamined, and never itself taken as a lead byte.
    template <class Out> static bool step(state& s, unsigned char b, std::uint64_t at, Out& out) {
        bool escaped = false;
        if (s.trail_expected) {
            s.trail_expected = false;
            out.put(b);
        } else if (is_sjis_lead(b)) {
            s.trail_expected = true;
            out.put(b);
        } else if (is_half_width_kana(b)) {
            put_kana_escape(out, b);
            escaped = true;
        } else {
            out.put(b);
        }
        if (b == '\\' || s.reading != dellmoor_reading::text) read_as_dellmoor(s, b, escaped, at);
        return true;
    }

    // The byte b of the input, at offset at, as dellmoor will read it in the
    // output (escaped: written as a kana escape, whose first byte is a
    // backslash). Counts a backslash of the input at which dellmoor will not
    // give back the input as it stands: one that takes a kana escape's
    // backslash with it (the kana comes back as the escape's x and digits),
    // or that opens an escape of its own, unless the escape is a lower-case
    // x and two digits 0-9, A-F of a value outside 0xA1..0xDF, which dellmoor
    // writes again as it stands. After a syntax error, dellmoor's end,
    // nothing more is counted.
    static void read_as_dellmoor(state& s, unsigned char b, bool escaped, std::uint64_t at) {
        switch (s.reading) {
        case dellmoor_reading::text:
            s.reading = dellmoor_reading::backslash_read; // b is a backslash
            s.backslash_at = at;
            return;
        case dellmoor_reading::backslash_read:
            if (b == 'x' || b == 'X') {
                s.reading = dellmoor_reading::escape_opened;
                s.escape_as_written = b == 'x';
                return;
            }
            if (escaped) note_code(s.report.kinds[PENNICK_BACKSLASHES_LOST], s.backslash_at);
            s.reading = dellmoor_reading::text;
            return;
        case dellmoor_reading::escape_opened:
        case dellmoor_reading::first_digit_read: {
            // The byte of an escape (0xA1..0xDF) is its backslash, no digit.
            const int digit = hex_digit_value(b);
            if (digit < 0) {
                note_code(s.report.kinds[PENNICK_DELLMOOR_STOPS], s.backslash_at);
                note_code(s.report.kinds[PENNICK_BACKSLASHES_LOST], s.backslash_at);
                s.reading = dellmoor_reading::stopped;
                return;
            }
            s.escape_as_written = s.escape_as_written && (b < 'a' || b > 'f');
            if (s.reading == dellmoor_reading::escape_opened) {
                s.escape_value = static_cast<std::uint16_t>(digit << 4);
                s.reading = dellmoor_reading::first_digit_read;
                return;
            }
            s.escape_value |= static_cast<std::uint16_t>(digit);
            if (!s.escape_as_written || is_half_width_kana(s.escape_value))
                note_code(s.report.kinds[PENNICK_BACKSLASHES_LOST], s.backslash_at);
            s.reading = dellmoor_reading::text;
            return;
        }
        case dellmoor_reading::stopped: return;
        }
    }

    // 64 bytes: masks tell the lead bytes, which of them are paired from
    // the left (and so which bytes are trail bytes), and the bytes that
    // change (an LF with no CR before it, and a half-width katakana byte
    // that is no trail byte). Everything between them is copied in bulk,
    // double-byte runs and CR LF line ends included.
    //
    // The backslashes as dellmoor will read them, where the window has any
    // or begins with the byte a backslash takes: paired from the left, each
    // that opens a pair takes the byte after it. One that takes a kana
    // byte's escape is counted here; the window ends before one that takes
    // an x or X, whose escape the step reads, and one at its end is carried
    // over to the next byte. In a window that begins inside such an escape
    // the step reads every byte.
    template <class V> static unsigned window(state& s, window_io& w) {
        const unsigned char* const p = w.p;
        bool trail_last = s.trail_expected;
        const std::uint64_t trails = taken_bits(V::sjis_leads(p), trail_last);
        const std::uint64_t kana = V::in_range(p, 0xA1, 0xDF) & ~trails;
        // Most backslashes (the trail bytes of kanji, say) stand before no
        // kana byte or x, and none at the end: then how they pair changes
        // nothing. Tested with no branch on the backslashes themselves,
        // which text has in a window now and then (troff sources in three
        // windows of four), so that the one branch is seldom taken; the
        // window that takes it is converted out of the way of the others.
        const std::uint64_t backslashes = V::eq(p, '\\');
        const std::uint64_t xs = V::eq(p, 'x') | V::eq(p, 'X');
        // A backslash at the end matters only before one of those bytes:
        // before any other it takes a byte that is no backslash, which
        // the next window reads as a byte of text (no trail byte either).
        const std::uint64_t last = backslashes >> 63 & BACKSLASH_FOLLOWERS[p[WINDOW]];
        const std::uint64_t reading = s.reading != dellmoor_reading::text ? 1 : 0;
        if (((backslashes << 1 & (kana | xs)) | last | reading) != 0) [[unlikely]] {
            const unsigned len = read_as_dellmoor(s, w, backslashes, xs, kana, trails, trail_last);
            if (len == 0) return 0;
            s.trail_expected = trail_last;
            return convert<V>(w, kana, len);
        }
        s.trail_expected = trail_last;
        return convert<V>(w, kana, WINDOW);
    }

    // The first len bytes of the window converted, kana the half-width
    // katakana bytes that are no trail bytes.
    template <class V> static unsigned convert(window_io& w, std::uint64_t kana, unsigned len) {
        const unsigned char* const p = w.p;
        const std::uint64_t bare_lfs = lfs_without_cr(V::eq(p, '\n'), V::eq(p, '\r'), w);
        unsigned char* o = w.o;
        unsigned from = 0; // bytes before it are written
        write_changes(
            o, (kana | bare_lfs) & bits_below(len), from,
            [p](unsigned char* to, unsigned at) { std::memcpy(to, p + at, WINDOW); },
            [p](unsigned i, unsigned char*& to, unsigned& at, std::uint64_t&) {
                const byte_spelling& r = REPLACEMENTS[p[i]];
                std::memcpy(to, r.bytes, sizeof r.bytes);
                to += r.len;
                at = i + 1;
                return true;
            });
        std::memcpy(o, p + from, WINDOW);
        w.o = o + (len - from);
        return take_line_end(w, w.o, len);
    }

    // The backslashes of a window as dellmoor will read them: gives the
    // bytes the window may take, 0 when the step must read the next, and
    // sets trail_last for the byte after them.
    static unsigned read_as_dellmoor(state& s, const window_io& w, std::uint64_t backslashes,
                                     std::uint64_t xs, std::uint64_t kana, std::uint64_t trails,
                                     bool& trail_last) {
        if (s.reading == dellmoor_reading::stopped) return WINDOW;
        if (s.reading != dellmoor_reading::text && s.reading != dellmoor_reading::backslash_read)
            return 0; // inside an escape
        const bool open = s.reading == dellmoor_reading::backslash_read;
        unsigned len = WINDOW;
        bool open_last = open;
        const std::uint64_t taken = taken_bits(backslashes, open_last);
        const std::uint64_t escapes = taken & xs;
        if (escapes != 0) {
            const unsigned x_at = static_cast<unsigned>(std::countr_zero(escapes));
            if (x_at <= 1) return 0;
            len = x_at - 1; // up to its backslash
            trail_last = ((trails >> len) & 1) != 0;
            open_last = false;
        }
        // Bit i for the backslash at i - 1.
        count_codes(s.report.kinds[PENNICK_BACKSLASHES_LOST], taken & kana & bits_below(len),
                    w.at - 1);
        s.reading = open_last ? dellmoor_reading::backslash_read : dellmoor_reading::text;
        if (open_last) s.backslash_at = w.at + WINDOW - 1;
        return len;
    }

    // The backslash that dellmoor will read with bytes not yet read.
    static bool held(const state& s, std::uint64_t& at) {
        at = s.backslash_at;
        return s.reading == dellmoor_reading::backslash_read ||
               s.reading == dellmoor_reading::escape_opened ||
               s.reading == dellmoor_reading::first_digit_read;
    }

    // dellmoor drops a backslash, or an escape, cut off by the end.
    static void finish(state& s, bulk_out&) {
        std::uint64_t at = 0;
        if (held(s, at)) note_code(s.report.kinds[PENNICK_BACKSLASHES_LOST], at);
    }
};

} // namespace

const report_texts PENNICK_REPORTS = {KINDS, std::size(KINDS), "Shift_JIS", true, nullptr, 0};

// Every half-width katakana byte (0xA1..0xDF) that stands as a character of
// its own becomes the kana escape: a backslash, a lower-case x and two
// upper-case hexadecimal digits (0xB1 gives \xB1). No byte is held back,
// so nothing is pending at the end of the input.
int pennick_filter(in_stream& in, out_stream& out) {
    pennick_state s;
    for (int c; (c = in.get()) >= 0;)
        pennick_kernel::step(s, static_cast<unsigned char>(c), 0, out);
    return 0;
}

int pennick_filter_bulk(in_stream& in, out_stream& out) {
    return bulk_filter<pennick_kernel>(in, out);
}
