#include "dellmoor.h"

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
    {"syntax error: a kana escape needs two hexadecimal digits after \\x", report_form::once},
    {"a backslash at the end of the input was dropped", report_form::once},
    {"a kana escape cut off by the end of the input was dropped", report_form::once},
};
static_assert(std::size(KINDS) == DELLMOOR_REPORT_KINDS && DELLMOOR_REPORT_KINDS <= REPORT_KINDS);

// How much of an escape has been read. Nothing read in the states after
// text has been written yet.
enum class escape_state : unsigned char {
    text,             // no escape in progress
    backslash_read,   // a backslash
    escape_opened,    // a backslash and an x or X
    first_digit_read, // and one digit, its value times 16 in escape_value
};

struct dellmoor_state {
    escape_state escape = escape_state::text;
    std::uint16_t escape_value = 0;
    std::uint64_t escape_at = 0; // file offset of the backslash
    input_report report;
};

// One line on standard output, after the bytes converted so far. The
// question marks are part of the text; the offending byte is not shown.
constexpr char SYNTAX_ERROR_MESSAGE[] = "Syntax error detected by \\x??\n";

// The hexadecimal digit values of all bytes, -1 for those that are none.
constexpr std::array<std::int8_t, 256> make_digit_values() {
    std::array<std::int8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = static_cast<std::int8_t>(hex_digit_value(static_cast<unsigned char>(b)));
    return t;
}

constexpr std::array<std::int8_t, 256> DIGIT_VALUES = make_digit_values();

// What a complete escape becomes, by its value: the byte itself for a
// half-width katakana, else the escape again in its written form.
constexpr std::array<byte_spelling, 256> make_escape_outputs() {
    std::array<byte_spelling, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = is_half_width_kana(v) ? byte_spelling{{static_cast<unsigned char>(v), 0, 0, 0}, 1}
                                     : kana_escape(v);
    return t;
}

constexpr std::array<byte_spelling, 256> ESCAPE_OUTPUTS = make_escape_outputs();

// The bytes that a backslash before them may not leave to the next window
// as a byte of text: a backslash, which it takes, and an x or X, with
// which it opens an escape. 1 for each.
constexpr std::array<unsigned char, 256> make_held_after() {
    std::array<unsigned char, 256> t{};
    t['\\'] = t['x'] = t['X'] = 1;
    return t;
}

constexpr std::array<unsigned char, 256> HELD_AFTER = make_held_after();

template <class Out> void put_spelling(Out& out, const byte_spelling& r) {
    for (unsigned k = 0; k < r.len; ++k)
        out.put(r.bytes[k]);
}

struct dellmoor_kernel {
    using state = dellmoor_state;
    static constexpr cr_rule rule = DELLMOOR_RULE;
    // An escape that begins at byte 63 is read to its end.
    static constexpr std::size_t WINDOW_READ = WINDOW + 4;
    // Two bytes for each of 64 (an LF as CR LF), and the stray bytes of the
    // last copy.
    static constexpr std::size_t MAX_WINDOW_OUT = 4 * WINDOW;
    static constexpr int STOP_STATUS = DELLMOOR_SYNTAX_ERROR;
    static constexpr unsigned LINE_KINDS = (1u << DELLMOOR_REPORT_KINDS) - 1;
    static constexpr unsigned EVIDENCE = 0;

    // One byte through the state machine. False at a syntax error: the
    // escape read so far and the offending byte are dropped, the message
    // is written, and the rest of the input is to be left unread.
    template <class Out> static bool step(state& s, unsigned char b, std::uint64_t at, Out& out) {
        switch (s.escape) {
        case escape_state::text:
            if (b == '\\') {
                s.escape = escape_state::backslash_read;
                s.escape_at = at;
            } else {
                out.put(b);
            }
            return true;
        case escape_state::backslash_read:
            if (b == 'x' || b == 'X') {
                s.escape = escape_state::escape_opened;
            } else {
                out.put('\\');
                out.put(b);
                s.escape = escape_state::text;
            }
            return true;
        case escape_state::escape_opened:
            if (hex_digit_value(b) < 0) return syntax_error(s, out);
            s.escape_value = static_cast<std::uint16_t>(hex_digit_value(b) << 4);
            s.escape = escape_state::first_digit_read;
            return true;
        case escape_state::first_digit_read:
            if (hex_digit_value(b) < 0) return syntax_error(s, out);
            s.escape_value |= static_cast<std::uint16_t>(hex_digit_value(b));
            put_spelling(out, ESCAPE_OUTPUTS[s.escape_value]);
            s.escape = escape_state::text;
            return true;
        }
        return true;
    }

    template <class Out> static bool syntax_error(state& s, Out& out) {
        for (const char* m = SYNTAX_ERROR_MESSAGE; *m != '\0'; ++m)
            out.put(static_cast<unsigned char>(*m));
        note_code(s.report.kinds[DELLMOOR_BAD_ESCAPE], s.escape_at);
        return false;
    }

    // 64 bytes, which begin outside an escape: masks tell the backslashes,
    // which of them are paired from the left (and so which open an
    // escape, being followed by an x or X), and the LFs with no CR before
    // them. Everything else is copied in bulk. A backslash that ends the 64
    // bytes waits for the next window; an escape with a byte that is no
    // digit is left to the step, which reports it.
    template <class V> static unsigned window(state& s, window_io& w) {
        if (s.escape != escape_state::text) return 0;
        const unsigned char* const p = w.p;
        const std::uint64_t backslashes = V::eq(p, '\\');
        bool last_takes_next = false;
        const std::uint64_t opening = backslashes & ~taken_bits(backslashes, last_takes_next);
        const std::uint64_t x_after = (V::eq(p, 'x') | V::eq(p, 'X')) >> 1;
        const std::uint64_t bare_lfs = lfs_without_cr(V::eq(p, '\n'), V::eq(p, '\r'), w);
        const std::uint64_t changed = (opening & x_after) | bare_lfs;
        // Two ways, each with its count of bytes fixed, and a branch seldom
        // taken between them: the bytes taken, and with them every next
        // window, then never wait on the pairing. A backslash at the end
        // that takes the byte after the window waits for the next one only
        // where that byte is a backslash, an x or an X: any other it copies
        // as it stands, and so does the next window, which has it as its
        // first byte of text.
        if ((static_cast<unsigned>(last_takes_next) & HELD_AFTER[p[WINDOW]]) != 0) [[unlikely]]
            return convert<WINDOW - 1>(w, changed);
        return convert<WINDOW>(w, changed);
    }

    // The first LEN bytes of the window converted, changed its escapes and
    // its LFs with no CR before them.
    template <unsigned LEN> static unsigned convert(window_io& w, std::uint64_t changed) {
        const unsigned char* const p = w.p;
        unsigned char* o = w.o;
        unsigned from = 0; // bytes before it are written
        unsigned bad = 0;  // where an escape with a byte that is no digit begins
        const bool whole = write_changes(
            o, changed, from,
            [p](unsigned char* to, unsigned at) { std::memcpy(to, p + at, WINDOW); },
            [p, &bad](unsigned i, unsigned char*& to, unsigned& at, std::uint64_t&) {
                if (p[i] == '\n') {
                    *to++ = '\r';
                    *to++ = '\n';
                    at = i + 1;
                    return true;
                }
                const std::int8_t high = DIGIT_VALUES[p[i + 2]];
                const std::int8_t low = DIGIT_VALUES[p[i + 3]];
                if ((high | low) < 0) {
                    bad = i;
                    return false;
                }
                const byte_spelling& r = ESCAPE_OUTPUTS[static_cast<unsigned>(high << 4 | low)];
                std::memcpy(to, r.bytes, sizeof r.bytes);
                to += r.len;
                at = i + 4;
                return true;
            });
        if (!whole) {
            w.o = o;
            return bad;
        }
        const unsigned stop = from > LEN ? from : LEN;
        std::memcpy(o, p + from, WINDOW);
        w.o = o + (stop - from);
        return take_line_end(w, w.o, stop);
    }

    // The backslash of an escape begun is held.
    static bool held(const state& s, std::uint64_t& at) {
        at = s.escape_at;
        return s.escape != escape_state::text;
    }

    // An escape cut off by the end of the input is dropped.
    static void finish(state& s, bulk_out&) {
        if (s.escape == escape_state::text) return;
        note_code(
            s.report.kinds[s.escape == escape_state::backslash_read ? DELLMOOR_BACKSLASH_DROPPED
                                                                    : DELLMOOR_ESCAPE_CUT_OFF],
            s.escape_at);
    }
};

} // namespace

const report_texts DELLMOOR_REPORTS = {KINDS, std::size(KINDS), "kana escapes", false, nullptr, 0};

// A backslash, an x or X and two hexadecimal digits of either case give the
// byte of their value when it lies in 0xA1..0xDF, and otherwise the escape
// again in its written form (lower-case x, upper-case digits). Any other
// backslash is copied with the byte after it, which is not examined
// further, so backslashes pair from the left. Shift_JIS is not known here:
// a trail byte 0x5C is a backslash like any other. An escape cut off by the
// end of the input is dropped.
int dellmoor_filter(in_stream& in, out_stream& out) {
    dellmoor_state s;
    for (int c; (c = in.get()) >= 0;)
        if (!dellmoor_kernel::step(s, static_cast<unsigned char>(c), 0, out))
            return DELLMOOR_SYNTAX_ERROR;
    return 0;
}

int dellmoor_filter_bulk(in_stream& in, out_stream& out) {
    return bulk_filter<dellmoor_kernel>(in, out);
}
