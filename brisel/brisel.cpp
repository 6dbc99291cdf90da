#include "brisel.h"

#include "bulk_driver.h"
#include "sjis_code.h"
#include "window_changes.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr report_kind KINDS[] = {
    {"invalid Shift_JIS pairs, written as 00 00", report_form::count},
    {"characters of lead byte 0xF0..0xFC (user-defined or vendor, with no JIS X 0208 code), "
     "written with a row byte 0x7F..0x98",
     report_form::count},
    {"characters of rows that JIS X 0208 leaves empty (9..15 and 85..94: vendor characters, "
     "such as circled digits), written with a row byte 0x29..0x2F or 0x75..0x7E",
     report_form::count},
    {"bytes 0x0E and 0x0F copied as they stand, which quendal takes for shift codes",
     report_form::count},
    {"a lead byte at the end of the input was dropped", report_form::once},
};
static_assert(std::size(KINDS) == BRISEL_REPORT_KINDS && BRISEL_REPORT_KINDS <= REPORT_KINDS);

constexpr pair_kinds PAIR_KINDS = {BRISEL_BAD_PAIRS, BRISEL_NO_ROW, BRISEL_EMPTY_ROW};

struct brisel_state {
    bool kanji_mode = false; // KANJI_IN written, no KANJI_OUT since
    // A lead byte is held in pair_code (0 or 1: a number, which the
    // windows add without a branch).
    std::uint8_t byte_pending = 0;
    std::uint16_t pair_code = 0;
    std::uint64_t lead_at = 0; // file offset of the held lead byte
    input_report report;
};

// What goes before a byte where the output changes, by whether a run is
// open before it (bit 1) and whether it is an LF that has no CR before it
// (bit 0). Inside a run only a single-byte character stops the copy, and
// KANJI_OUT goes first, then the CR of a line end; outside one it is the
// first byte of a run, which gets KANJI_IN, or an LF, which gets its CR.
struct insertion {
    unsigned char bytes[2];
    unsigned char len;
    bool run_after; // a run is open after the byte
};

constexpr std::array<insertion, 4> INSERTIONS = {{
    {{KANJI_IN, 0}, 1, true},
    {{'\r', 0}, 1, false},
    {{KANJI_OUT, 0}, 1, false},
    {{KANJI_OUT, '\r'}, 2, false},
}};

// The row bytes of pairs that are reported: past JIS X 0208, or of a row
// it leaves empty (count_pair).
struct row_flags {
    unsigned char of[256];
};
constexpr row_flags REPORTED_ROWS = [] {
    row_flags t{};
    for (unsigned row = 0; row < 256; ++row)
        t.of[row] = row > 0x7E || is_empty_jis_row(row) ? 1 : 0;
    return t;
}();

struct brisel_kernel {
    using state = brisel_state;
    static constexpr cr_rule rule = BRISEL_RULE;
    static constexpr std::size_t WINDOW_READ = WINDOW + 2;
    // 65 bytes, up to two put in before each, and the last copy's 64.
    static constexpr std::size_t MAX_WINDOW_OUT = 3 * (WINDOW + 1) + WINDOW;
    static constexpr int STOP_STATUS = 0;
    static constexpr unsigned LINE_KINDS = (1u << BRISEL_REPORT_KINDS) - 1;
    static constexpr unsigned EVIDENCE = CHECK_UTF8 | CHECK_EUC_JP | CHECK_SJIS | SJIS_FOR_EUC |
                                         CHECK_ISO_2022_JP | CHECK_SHIFT_CODED;

    // One byte through the state machine. A run opens only when its first
    // pair is complete.
    template <class Out> static bool step(state& s, unsigned char c, std::uint64_t at, Out& out) {
        if (s.byte_pending) {
            // Whatever the byte is, it completes the pair.
            s.pair_code |= c;
            const std::uint16_t jis = sjis_to_jis(s.pair_code);
            count_pair(s.report, PAIR_KINDS, jis, s.lead_at);
            if (!s.kanji_mode) {
                s.kanji_mode = true;
                out.put(KANJI_IN);
            }
            out.put(static_cast<unsigned char>(jis >> 8));
            out.put(static_cast<unsigned char>(jis & 0xFF));
            s.byte_pending = 0;
        } else if (is_sjis_lead(c)) {
            s.byte_pending = 1;
            s.pair_code = static_cast<std::uint16_t>(c << 8);
            s.lead_at = at;
        } else {
            if (s.kanji_mode) {
                s.kanji_mode = false;
                out.put(KANJI_OUT);
            }
            if (c == KANJI_IN || c == KANJI_OUT) note_code(s.report.kinds[BRISEL_SHIFT_CODES], at);
            out.put(c);
        }
        return true;
    }

    // One window of 64 bytes, which begins at a character: masks tell the
    // lead bytes, which of them begin a pair (paired from the left, as the
    // step reads them) and so where runs open and close, and the LFs with
    // no CR before them. The window is converted as a whole, and copied in
    // bulk between the points where a shift code or a CR goes in. A pair
    // that begins at the last byte is taken whole. A CR LF after a
    // single-byte character stays as it is; a lead byte before a CR LF,
    // whose trail byte is the LF once the CR is gone, and what follows it
    // are left to the step.
    template <class V> static unsigned window(state& s, window_io& w) {
        if constexpr (V::VALID_PAIR_WINDOWS) {
            const unsigned took = valid_window<V>(s, w);
            if (took != 0) return took;
        }
        if (s.byte_pending) return 0;
        const unsigned char* const p = w.p;
        const std::uint64_t leads = V::sjis_leads(p);
        const std::uint64_t crs = V::eq(p, '\r');
        const std::uint64_t lfs = V::eq(p, '\n');
        const std::uint64_t bare_lfs_all = lfs_without_cr(lfs, crs, w);
        const std::uint64_t shift_codes = V::in_range(p, KANJI_IN, KANJI_OUT);
        if ((leads | bare_lfs_all) == 0) {
            // Single-byte characters only, every LF with its CR: copied
            // as they are, after the KANJI_OUT of a run still open.
            count_codes(s.report.kinds[BRISEL_SHIFT_CODES], shift_codes, w.at);
            *w.o = KANJI_OUT;
            w.o += s.kanji_mode ? 1 : 0;
            s.kanji_mode = false;
            return copy_window(w);
        }
        bool straddles = false;
        std::uint64_t trails = taken_bits(leads, straddles);
        const std::uint64_t lf_next = lfs >> 1 | std::uint64_t{p[WINDOW] == '\n'} << 63;
        const std::uint64_t cr_trails = trails & crs & lf_next;
        unsigned len = WINDOW + (straddles ? 1 : 0);
        std::uint64_t taken = ~std::uint64_t{0};
        if (cr_trails != 0 || (straddles && p[WINDOW] == '\r' && p[WINDOW + 1] == '\n')) {
            // Up to the lead byte of the first such pair.
            len = cr_trails != 0 ? static_cast<unsigned>(std::countr_zero(cr_trails)) - 1
                                 : static_cast<unsigned>(WINDOW - 1);
            if (len == 0) return 0;
            taken = bits_below(len);
            trails &= taken;
            straddles = false;
        }
        const std::uint64_t firsts = leads & ~trails & taken;
        const std::uint64_t singles = ~(firsts | trails) & taken;
        const std::uint64_t after_pair = trails << 1 | (s.kanji_mode ? 1u : 0u);
        const std::uint64_t opens = firsts & ~after_pair;
        const std::uint64_t closes = singles & after_pair;
        const std::uint64_t bare_lfs = bare_lfs_all & singles;
        count_codes(s.report.kinds[BRISEL_SHIFT_CODES], shift_codes & singles, w.at);

        // Converted before the reports are counted, so that the masks of
        // the trail bytes are made once: for all the compiler knows, the
        // stores of the reports could change the window's bytes.
        unsigned char conv[2 * WINDOW];
        V::jis_bytes(p, firsts, trails, conv);
        count_pair_reports(s.report, PAIR_KINDS, trails & ~V::sjis_trails(p),
                           straddles && !is_sjis_trail(p[WINDOW]), firsts, rare_leads<V>(p), p,
                           w.at);
        std::uint64_t changed = opens | closes | bare_lfs;
        if (V::FAST_SHUFFLE && (closes & bare_lfs) == 0) {
            // At most one byte goes in before each: KANJI_IN, KANJI_OUT, or
            // the CR of an LF outside a run.
            V::insert_bytes(w.o, conv, opens, KANJI_IN, closes, KANJI_OUT, bare_lfs, '\r');
            w.o += len - (straddles ? 1 : 0) + static_cast<unsigned>(std::popcount(changed));
            if (straddles) *w.o++ = conv[WINDOW]; // the trail byte of the last pair
        } else {
            write_insertions<V>(s, w, conv, changed, bare_lfs, len, straddles);
        }
        s.kanji_mode = straddles || ((trails >> (len - 1)) & 1) != 0;
        return len == WINDOW ? take_line_end(w, w.o, len) : len;
    }

    // Nearly every window in one way, 64 bytes at a time whatever they
    // are, with no branch on its bytes: one whose pairs are all valid, none
    // of whose lead bytes may need a report of its row, with no shift code,
    // where no LF without its CR follows a pair. Single-byte characters
    // only, every LF with its CR, are copied; in any other such window the
    // pairs are converted where they stand, and a byte put in before each
    // where a run opens or closes and before each LF outside a run. A pair
    // that begins at the last byte is held as the step holds it, its run
    // opened: the next window begins with its trail byte and writes the
    // pair's row byte first (or the step completes it, as any other).
    // Gives 0 for a window that is none of these.
    template <class V> static unsigned valid_window(state& s, window_io& w) {
        const unsigned char* const p = w.p;
        sjis_window_marks m;
        V::sjis_marks(p, m);
        const std::uint64_t bare_lfs = lfs_without_cr(m.lfs, m.crs, w);
        const std::uint64_t held = s.byte_pending;
        if ((m.leads | bare_lfs | held) == 0) {
            count_codes(s.report.kinds[BRISEL_SHIFT_CODES], m.shift_codes, w.at);
            *w.o = KANJI_OUT;
            w.o += s.kanji_mode ? 1 : 0;
            s.kanji_mode = false;
            return copy_window(w);
        }
        bool straddles = held != 0;
        const std::uint64_t trails = taken_bits(m.leads, straddles);
        const std::uint64_t firsts = m.leads & ~trails;
        const std::uint64_t pairs = m.leads | trails;
        const std::uint64_t run_open = s.kanji_mode ? 1u : 0u;
        const std::uint64_t after_pair = pairs << 1 | run_open;
        // The row byte of the pair held, whose trail byte is byte 0 (its
        // trail byte is tested with the window's). One that the step holds
        // may still have its run to open: the step completes it.
        const unsigned char held_row = static_cast<unsigned char>(
            JIS_ROW_BYTES.of[(s.pair_code >> 8) & 0x7F] + (p[0] > 0x9E ? 1 : 0));
        const std::uint64_t odd = m.shift_codes | (trails & m.no_trails) | (firsts & m.rare_leads) |
                                  (bare_lfs & after_pair) |
                                  (held & (REPORTED_ROWS.of[held_row] | ~run_open));
        if (odd != 0) return 0;
        *w.o = held_row;
        w.o += held;
        unsigned char conv[2 * WINDOW];
        V::jis_valid_bytes(p, firsts, trails, conv);
        unsigned n = 0;
        if constexpr (V::FAST_SHUFFLE) {
            n = V::insert_bytes(w.o, conv, pairs & ~after_pair, KANJI_IN, after_pair & ~pairs,
                                KANJI_OUT, bare_lfs, '\r');
        } else {
            // Copied in bulk between the points of change, one byte before
            // each: KANJI_IN where a run opens, KANJI_OUT where one closes,
            // a CR before an LF outside a run.
            unsigned char* o = w.o;
            unsigned from = 0;
            write_changes(
                o, (pairs ^ after_pair) | bare_lfs, from,
                [&conv](unsigned char* to, unsigned at) { V::copy_from(to, conv, at); },
                [pairs, bare_lfs](unsigned i, unsigned char*& to, unsigned& at, std::uint64_t&) {
                    *to++ = ((pairs >> i) & 1) != 0      ? KANJI_IN
                            : ((bare_lfs >> i) & 1) != 0 ? '\r'
                                                         : KANJI_OUT;
                    at = i;
                    return true;
                });
            V::copy_from(o, conv, from);
            n = static_cast<unsigned>(o - w.o) + (WINDOW - from);
        }
        // A pair that begins at the last byte: its row byte is not kept.
        const std::uint64_t carry = firsts >> 63;
        w.o += n - carry;
        s.byte_pending = static_cast<std::uint8_t>(carry);
        s.pair_code = static_cast<std::uint16_t>(p[WINDOW - 1] << 8);
        s.lead_at = w.at + (WINDOW - 1);
        s.kanji_mode = (pairs >> 63) != 0;
        return take_line_end_of_window(w, w.o, m.crs);
    }

    // The converted window written with what goes in before each byte
    // where the output changes, copied in bulk between them.
    template <class V>
    static void write_insertions(const state& s, window_io& w, const unsigned char* conv,
                                 std::uint64_t changed, std::uint64_t bare_lfs, unsigned len,
                                 bool straddles) {
        unsigned char* o = w.o;
        unsigned run = s.kanji_mode ? 1 : 0;
        unsigned from = 0;
        write_changes(
            o, changed, from,
            [conv](unsigned char* to, unsigned at) { V::copy_from(to, conv, at); },
            [&run, bare_lfs](unsigned i, unsigned char*& to, unsigned& at, std::uint64_t&) {
                const insertion& r = INSERTIONS[run << 1 | ((bare_lfs >> i) & 1)];
                std::memcpy(to, r.bytes, sizeof r.bytes);
                to += r.len;
                run = r.run_after ? 1 : 0;
                at = i; // the byte itself is copied with those after it
                return true;
            });
        V::copy_from(o, conv, from);
        if (straddles) o[WINDOW - from] = conv[WINDOW]; // the trail byte of the last pair
        w.o = o + (len - from);
    }

    static bool held(const state& s, std::uint64_t& at) {
        at = s.lead_at;
        return s.byte_pending != 0;
    }

    // A lead byte still held is dropped.
    static void finish(state& s, bulk_out&) {
        if (s.byte_pending) note_code(s.report.kinds[BRISEL_LEAD_DROPPED], s.lead_at);
    }
};

} // namespace

const report_texts BRISEL_REPORTS = {
    KINDS,
    std::size(KINDS),
    "Shift_JIS",
    true,
    "the input looks like shift-coded JIS already, not Shift_JIS: it holds JIS codes between "
    "KANJI_IN (0x0E) and KANJI_OUT (0x0F), and it was copied unchanged; quendal turns it back "
    "into Shift_JIS",
    CHECK_SHIFT_CODED};

// Each double-byte character becomes its JIS code; a run of them stands
// between KANJI_IN and KANJI_OUT. A run opens only when its first pair is
// complete, and nothing is added at the end of the input.
int brisel_filter(in_stream& in, out_stream& out) {
    brisel_state s;
    for (int c; (c = in.get()) >= 0;)
        brisel_kernel::step(s, static_cast<unsigned char>(c), 0, out);
    return 0;
}

int brisel_filter_bulk(in_stream& in, out_stream& out) {
    return bulk_filter<brisel_kernel>(in, out);
}
