#include "quendal.h"

#include "bulk_driver.h"
#include "sjis_code.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr report_kind KINDS[] = {
    {"invalid JIS codes (a byte outside 0x21..0x7E), written as 00 00", report_form::count},
    {"the first byte of a JIS code, still held at the end of the input, was dropped",
     report_form::once},
};
static_assert(std::size(KINDS) == QUENDAL_REPORT_KINDS && QUENDAL_REPORT_KINDS <= REPORT_KINDS);

struct quendal_state {
    bool kanji_mode = false;   // the last shift code read was KANJI_IN
    bool byte_pending = false; // a first byte is held in pair_code
    std::uint16_t pair_code = 0;
    std::uint64_t held_at = 0; // file offset of the held byte
    input_report report;
};

struct quendal_kernel {
    using state = quendal_state;
    static constexpr cr_rule rule = QUENDAL_RULE;
    // The copy of the bytes outside a run reads 64 bytes from any byte.
    static constexpr std::size_t WINDOW_READ = 2 * WINDOW;
    // An LF as CR LF for each of 64, and the stray bytes of the last copy.
    static constexpr std::size_t MAX_WINDOW_OUT = 3 * WINDOW;
    static constexpr int STOP_STATUS = 0;
    static constexpr unsigned LINE_KINDS = (1u << QUENDAL_REPORT_KINDS) - 1;
    // Text in another code has no KANJI_IN.
    static constexpr unsigned EVIDENCE =
        CHECK_UTF8 | CHECK_EUC_JP | CHECK_SJIS | CHECK_ISO_2022_JP | UNTIL_KANJI_IN;

    // One byte through the state machine. The two flags are independent: a
    // shift code changes kanji_mode alone, so a first byte held when a run
    // closes stays held through the single-byte characters after it and is
    // completed by the first data byte of a later run.
    template <class Out> static bool step(state& s, unsigned char c, std::uint64_t at, Out& out) {
        if (c == KANJI_IN) {
            s.kanji_mode = true;
        } else if (c == KANJI_OUT) {
            s.kanji_mode = false;
        } else if (!s.kanji_mode) {
            out.put(c);
        } else if (!s.byte_pending) {
            s.byte_pending = true;
            s.pair_code = static_cast<std::uint16_t>(c << 8);
            s.held_at = at;
        } else {
            s.byte_pending = false;
            s.pair_code |= c;
            // A byte outside 0x21..0x7E gives 0, written as 0x00 0x00.
            const std::uint16_t sjis = jis_to_sjis(s.pair_code);
            if (sjis == 0) note_code(s.report.kinds[QUENDAL_BAD_CODES], s.held_at);
            out.put(static_cast<unsigned char>(sjis >> 8));
            out.put(static_cast<unsigned char>(sjis & 0xFF));
        }
        return true;
    }

    // 64 bytes, cut into segments at the shift codes. Inside a run the data
    // bytes pair from the run's first byte: the window is converted for
    // pairs at even and at odd offsets at once, and each segment copied
    // from the one of its parity. Outside a run the bytes are copied up to
    // the next shift code or LF with no CR before it. A run with an odd
    // number of data bytes, whose last byte is held over the shift code,
    // and a CR inside a run go to the step.
    template <class V> static unsigned window(state& s, window_io& w) {
        if constexpr (V::FAST_SHUFFLE) {
            // Tested with the bytes in one branch.
            const unsigned took = plain_window<V>(w, static_cast<unsigned>(s.kanji_mode) |
                                                         static_cast<unsigned>(s.byte_pending));
            if (took != 0) return took;
        } else if (!s.kanji_mode && !s.byte_pending) {
            const unsigned took = plain_window<V>(w, 0);
            if (took != 0) return took;
        }
        if constexpr (V::FAST_SHUFFLE) {
            const unsigned took = whole_window<V>(s, w);
            if (took != 0) return took;
        }
        if (s.byte_pending) return 0;
        const unsigned char* const p = w.p;
        const std::uint64_t ins = V::eq(p, KANJI_IN);
        const std::uint64_t shifts = ins | V::eq(p, KANJI_OUT);
        const std::uint64_t crs = V::eq(p, '\r');
        const std::uint64_t bare_lfs = lfs_without_cr(V::eq(p, '\n'), crs, w);
        const std::uint64_t run_stops = shifts | crs;
        const std::uint64_t copy_stops = shifts | bare_lfs;
        std::uint64_t bad = 0;
        bool bad_known = false;
        // conv[0][i]: byte i as converted in a pair at an even offset;
        // conv[1][i]: byte i + 1 as converted in a pair at an odd one.
        unsigned char conv[2][2 * WINDOW];
        unsigned char* o = w.o;
        bool run = s.kanji_mode;
        bool converted = false;
        unsigned pos = 0;
        while (pos < WINDOW) {
            if (run) {
                const std::uint64_t rest = run_stops >> pos;
                unsigned n = rest != 0 ? static_cast<unsigned>(std::countr_zero(rest))
                                       : static_cast<unsigned>(WINDOW) - pos;
                const bool stopped = pos + n < WINDOW;
                if ((n & 1) != 0) {
                    if (stopped) break; // its last byte is held over the stop
                    --n;                // and begins the next window
                }
                if (n != 0) {
                    if (!converted) {
                        V::sjis_pairs(p, conv[0]);
                        V::sjis_pairs(p + 1, conv[1]);
                        converted = true;
                    }
                    V::copy_from(o, conv[pos & 1], pos - (pos & 1));
                    o += n;
                    if (!bad_known) {
                        bad = ~V::in_range(p, 0x21, 0x7E);
                        bad_known = true;
                    }
                    const std::uint64_t seg_bad = (bad >> pos) & bits_below(n);
                    if (seg_bad != 0) count_bad_pairs(s, seg_bad, w.at + pos);
                    pos += n;
                }
                if (!stopped || p[pos] == '\r') break;
            } else {
                const std::uint64_t rest = copy_stops >> pos;
                const unsigned n = rest != 0 ? static_cast<unsigned>(std::countr_zero(rest))
                                             : static_cast<unsigned>(WINDOW) - pos;
                std::memcpy(o, p + pos, WINDOW);
                o += n;
                pos += n;
                if (pos == WINDOW) break;
                if (p[pos] == '\n') {
                    *o++ = '\r';
                    *o++ = '\n';
                    ++pos;
                    continue;
                }
            }
            // At a shift code.
            run = ((ins >> pos) & 1) != 0;
            ++pos;
        }
        if (!run && pos != 0) pos = take_line_end(w, o, pos);
        s.kanji_mode = run;
        w.o = o;
        return pos;
    }

    // A window outside a run with no shift code and every LF with its CR,
    // copied as it is (not_plain: 0 outside a run with no byte held).
    // Gives 0 for any other.
    template <class V> static unsigned plain_window(window_io& w, std::uint64_t not_plain) {
        const unsigned char* const p = w.p;
        const std::uint64_t stops = V::eq(p, KANJI_IN) | V::eq(p, KANJI_OUT) |
                                    lfs_without_cr(V::eq(p, '\n'), V::eq(p, '\r'), w) | not_plain;
        if (stops != 0) return 0;
        return copy_window(w);
    }

    // The window in one step, where the shift codes alternate (KANJI_IN,
    // KANJI_OUT, KANJI_IN, ...), every run in it has an even number of data
    // bytes, no CR stands inside a run and every LF outside one has its CR:
    // which bytes are inside runs is a running parity of the shift codes,
    // the data bytes of runs pair from the left, each byte is converted
    // as what it is in its pair, and the shift codes are squeezed out. It
    // always takes 64 bytes: a run that goes on past the window may end it
    // with a first byte, held as the step holds it, and the next window
    // begins with its second byte and writes the code's lead byte first
    // (or the step completes it, as any other). Gives 0 for a window it
    // cannot take.
    template <class V> static unsigned whole_window(state& s, window_io& w) {
        const unsigned char* const p = w.p;
        const std::uint64_t held = s.byte_pending ? 1u : 0u;
        const auto first = static_cast<unsigned char>(s.pair_code >> 8); // the byte held
        const std::uint64_t ins = V::eq(p, KANJI_IN);
        const std::uint64_t shifts = ins | V::eq(p, KANJI_OUT);
        // Bit i: inside a run after byte i, if the shift codes alternate.
        const std::uint64_t inside = V::prefix_xor(shifts) ^ (s.kanji_mode ? ~std::uint64_t{0} : 0);
        if ((shifts & ins) != (shifts & inside)) return 0;
        const std::uint64_t data = inside & ~shifts;
        bool carry = held != 0;
        const std::uint64_t seconds = taken_bits(data, carry);
        // A run of odd length, or a byte held before a shift code or
        // outside a run.
        if ((seconds & ~data) != 0) return 0;
        const std::uint64_t crs = V::eq(p, '\r');
        const std::uint64_t lfs = V::eq(p, '\n');
        const std::uint64_t bare_lfs = lfs_without_cr(lfs, crs, w) & ~inside;
        if (((crs & data) | bare_lfs) != 0) return 0;
        const std::uint64_t firsts = data & ~seconds;
        // Converted before the bad codes are counted, so that the range
        // mask is made once: for all the compiler knows, the stores of the
        // count could change the window's bytes.
        unsigned char conv[2 * WINDOW];
        V::sjis_bytes_after(p, firsts, seconds, first, conv);
        const std::uint64_t bad = ~V::in_range(p, 0x21, 0x7E);
        // A code held whose bytes are not both in range: the step counts it.
        const bool first_bad = first < 0x21 || first > 0x7E;
        if ((held & (bad | std::uint64_t{first_bad})) != 0) return 0;
        // A first byte at the end waits for its second: counted with it.
        constexpr std::uint64_t LAST = std::uint64_t{1} << 63;
        const std::uint64_t bad_pairs = firsts & ~LAST & (bad | bad >> 1);
        count_codes(s.report.kinds[QUENDAL_BAD_CODES], bad_pairs, w.at);
        // The lead byte of the code held.
        *w.o = static_cast<unsigned char>(sjis_lead_of(first));
        w.o += held;
        w.o += V::compress_bytes(w.o, conv, ~shifts & ~(firsts & LAST));
        s.byte_pending = (firsts >> 63) != 0;
        s.pair_code = static_cast<std::uint16_t>(p[WINDOW - 1] << 8);
        s.held_at = w.at + (WINDOW - 1);
        s.kanji_mode = (inside >> 63) != 0;
        // A CR here is outside a run: one at the end takes the LF after it.
        return take_line_end_of_window(w, w.o, crs);
    }

    // The pairs of a segment with a byte outside 0x21..0x7E; bit 0 of
    // seg_bad is the first byte of a pair at offset at.
    static void count_bad_pairs(state& s, std::uint64_t seg_bad, std::uint64_t at) {
        count_codes(s.report.kinds[QUENDAL_BAD_CODES],
                    (seg_bad | seg_bad >> 1) & 0x5555555555555555u, at);
    }

    static bool held(const state& s, std::uint64_t& at) {
        at = s.held_at;
        return s.byte_pending;
    }

    // A first byte still held is dropped.
    static void finish(state& s, bulk_out&) {
        if (s.byte_pending) note_code(s.report.kinds[QUENDAL_BYTE_DROPPED], s.held_at);
    }
};

} // namespace

const report_texts QUENDAL_REPORTS = {
    KINDS,
    std::size(KINDS),
    "shift-coded JIS",
    false,
    "the input looks like Shift_JIS already, not shift-coded JIS: it holds no KANJI_IN (0x0E), "
    "and it was copied unchanged",
    CHECK_SJIS};

// Inside a kanji run every two data bytes are a JIS code and become its
// Shift_JIS pair; outside one every data byte is copied. The shift codes
// are never written and never half of a pair. A byte still held at the end
// of the input is dropped.
int quendal_filter(in_stream& in, out_stream& out) {
    quendal_state s;
    for (int c; (c = in.get()) >= 0;)
        quendal_kernel::step(s, static_cast<unsigned char>(c), 0, out);
    return 0;
}

int quendal_filter_bulk(in_stream& in, out_stream& out) {
    return bulk_filter<quendal_kernel>(in, out);
}
