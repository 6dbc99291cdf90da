#include "varnhold.h"

#include "bulk_driver.h"
#include "hex_digits.h"
#include "sjis_code.h"
#include "window_changes.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr pair_kinds PAIR_KINDS = {VARNHOLD_BAD_PAIRS, VARNHOLD_NO_ROW, VARNHOLD_EMPTY_ROW};

struct varnhold_state {
    bool in_quotes = false;    // an odd number of double quotes read so far
    bool byte_pending = false; // a lead byte is held in pair_code
    std::uint16_t pair_code = 0;
    bool comma_waits = false;   // a quoted pair waits for the next byte of its chunk
    std::uint64_t line_pos = 0; // bytes of the current line before the next one
    std::uint64_t lead_at = 0;  // file offset of the held lead byte
    // For the reports: the string open holds a pair; the offset of its
    // opening quote; the comma of the last pair was written at a
    // chunk's end, and the next byte tells whether it closes the string;
    // the last byte read completed a pair outside quotes.
    bool string_has_pair = false;
    std::uint64_t string_at = 0;
    bool edge_comma = false;
    bool pair_outside_last = false;
    input_report report;
};

// What the caller knows of the byte after the one stepped: the look-ahead
// of the comma rule sees the current chunk only.
enum class next_byte : unsigned char {
    closing_quote, // the next byte of the chunk is a double quote
    other,         // another byte, or the chunk ends here
    unknown,       // not known yet: the comma waits for the next step
};

// A chunk ends after byte pos of a line (counted from 0) when pos + 1 is a
// multiple of the chunk's largest size; the division only for a line that
// long.
constexpr bool ends_chunk(std::uint64_t pos) {
    return pos + 1 >= LINE_BUFFER - 1 && (pos + 1) % (LINE_BUFFER - 1) == 0;
}

// One byte through the state machine. Each double-byte character becomes
// its JIS code as two byte constants, row byte first; double quotes are
// dropped and switch the quoted state, in which a comma follows each
// character unless the next byte of the chunk closes the string. A line end
// or a chunk boundary changes none of the state.
template <class Out>
void varnhold_step(varnhold_state& s, unsigned char c, next_byte next, std::uint64_t at, Out& out) {
    if (s.comma_waits) {
        s.comma_waits = false;
        if (c != '"') out.put(',');
    }
    if (c == '\n') {
        out.put('\n');
    } else if (c == '"') {
        s.in_quotes = !s.in_quotes;
        if (s.in_quotes) note_place(s.report.kinds[VARNHOLD_OPEN_QUOTE], at);
    } else if (s.byte_pending) {
        // Whatever the byte is, it completes the pair.
        s.pair_code |= c;
        const std::uint16_t jis = sjis_to_jis(s.pair_code);
        count_pair(s.report, PAIR_KINDS, jis, s.lead_at);
        const unsigned char text[9] = {'0', 'x', hex_digit(jis >> 12), hex_digit(jis >> 8), ',',
                                       '0', 'x', hex_digit(jis >> 4),  hex_digit(jis)};
        for (unsigned char t : text)
            out.put(t);
        if (s.in_quotes) {
            if (next == next_byte::unknown)
                s.comma_waits = true;
            else if (next == next_byte::other)
                out.put(',');
        }
        s.byte_pending = false;
    } else if (is_sjis_lead(c)) {
        s.byte_pending = true;
        s.pair_code = static_cast<std::uint16_t>(c << 8);
        s.lead_at = at;
    } else {
        if (c >= 0x80) note_code(s.report.kinds[VARNHOLD_HIGH_BYTES], at);
        out.put(c);
    }
}

struct varnhold_kernel {
    using state = varnhold_state;
    static constexpr cr_rule rule = VARNHOLD_RULE;
    static constexpr std::size_t WINDOW_READ = WINDOW + 1;
    // A waiting comma, ten bytes for each pair, up to 33, and the stray
    // bytes of a copy or of the text of a run of pairs (hex_pairs).
    static constexpr std::size_t MAX_WINDOW_OUT = 1 + 5 * (WINDOW + 2) + 3 * WINDOW;
    static constexpr int STOP_STATUS = 0;
    static constexpr unsigned LINE_KINDS = (1u << VARNHOLD_REPORT_KINDS) - 1;
    static constexpr unsigned EVIDENCE =
        CHECK_UTF8 | CHECK_EUC_JP | CHECK_SJIS | SJIS_FOR_EUC | CHECK_ISO_2022_JP;

    // The step of the bulk loop: the look-ahead waits for the next step,
    // unless the chunk ends here.
    template <class Out> static bool step(state& s, unsigned char c, std::uint64_t at, Out& out) {
        const bool edge = ends_chunk(s.line_pos);
        const bool pair = s.byte_pending && c != '\n' && c != '"';
        const bool lead = !s.byte_pending && c != '\n' && c != '"' && is_sjis_lead(c);
        const std::uint64_t lead_at = s.lead_at;
        note_byte_after_edge(s, c, at);
        if (c == '"' && s.report.kinds[VARNHOLD_UNQUOTED_STRING].count == 0) note_quote(s, at);
        varnhold_step(s, c, edge ? next_byte::other : next_byte::unknown, at, out);
        if (pair) {
            if (s.in_quotes) {
                s.string_has_pair = true;
                s.edge_comma = edge;
            } else if (s.pair_outside_last && s.report.kinds[VARNHOLD_GLUED_PAIRS].count == 0) {
                note_code(s.report.kinds[VARNHOLD_GLUED_PAIRS], lead_at);
            }
        }
        // A lead byte keeps it for its own pair.
        if (!lead) s.pair_outside_last = pair && !s.in_quotes;
        s.line_pos = c == '\n' ? 0 : s.line_pos + 1;
        return true;
    }

    // The byte c at offset at after a pair whose comma was written at a
    // chunk's end: the comma stands before the closing quote when c is one,
    // which is reported (on the pair's line).
    static void note_byte_after_edge(state& s, unsigned char c, std::uint64_t at) {
        if (!s.edge_comma) return;
        s.edge_comma = false;
        if (c == '"') note_code(s.report.kinds[VARNHOLD_EDGE_COMMA], at);
    }

    // The string closed now had no pair: it is reported at its opening
    // quote. That may stand in an earlier block, whose lines the loop has
    // counted: then it was the last opening quote, whose line is known.
    static void note_unquoted_string(state& s) {
        code_count& c = s.report.kinds[VARNHOLD_UNQUOTED_STRING];
        const code_count& open = s.report.kinds[VARNHOLD_OPEN_QUOTE];
        if (c.count++ != 0) return;
        c.first_offset = s.string_at;
        c.first_line = open.first_offset == s.string_at ? open.first_line : 0;
        c.placed = true;
    }

    // A double quote at offset at, before it flips the state: one that
    // closes a string with no pair in it reports the string.
    static void note_quote(state& s, std::uint64_t at) {
        if (!s.in_quotes) {
            s.string_at = at;
            s.string_has_pair = false;
        } else if (!s.string_has_pair) {
            note_unquoted_string(s);
        }
    }

    // 64 bytes: masks tell the lead bytes, which of them begin a pair, the
    // double quotes and so which bytes are quoted, and the LFs with no CR
    // before them. The pairs are converted and their digits found all at
    // once; single-byte characters are copied in bulk between them. A CR
    // LF stays as it is. Left to the step: a lead byte followed by a
    // double quote, an LF or a CR (none of which is its trail byte), any
    // other CR (which goes), and the comma of a quoted pair that ends the
    // bytes taken, whose next byte is not known yet; the window after it
    // writes that comma unless it begins with a double quote.
    template <class V> static unsigned window(state& s, window_io& w) {
        if (s.byte_pending) return 0;
        const unsigned char* const p = w.p;
        if (s.comma_waits) {
            if (p[0] == '\r') return 0; // the step drops it and looks at the byte after
            if (p[0] != '"') *w.o++ = ',';
            s.comma_waits = false;
        }
        if (s.edge_comma) {
            if (p[0] == '\r') return 0; // as for a waiting comma
            note_byte_after_edge(s, p[0], w.at);
        }
        const std::uint64_t leads = V::sjis_leads(p);
        const std::uint64_t quotes = V::eq(p, '"');
        const std::uint64_t lfs = V::eq(p, '\n');
        const std::uint64_t crs = V::eq(p, '\r');
        bool straddles = false;
        std::uint64_t trails = taken_bits(leads, straddles);
        const std::uint64_t lf_next = lfs >> 1 | std::uint64_t{p[WINDOW] == '\n'} << 63;
        const std::uint64_t no_trail_next =
            (quotes | lfs | crs) >> 1 |
            std::uint64_t{p[WINDOW] == '"' || p[WINDOW] == '\n' || p[WINDOW] == '\r'} << 63;
        const std::uint64_t hard = (leads & ~trails & no_trail_next) | (crs & ~lf_next);
        unsigned len = WINDOW + (straddles ? 1 : 0);
        std::uint64_t taken = ~std::uint64_t{0};
        if (hard != 0) {
            len = static_cast<unsigned>(std::countr_zero(hard));
            if (len == 0) return 0;
            taken = bits_below(len);
            trails &= taken;
            straddles = false;
        }
        const std::uint64_t firsts = leads & ~trails & taken;
        const std::uint64_t singles = ~(firsts | trails) & taken;
        const std::uint64_t dropped = quotes & singles;
        const std::uint64_t bare_lfs = lfs_without_cr(lfs, crs, w) & singles;
        count_codes(s.report.kinds[VARNHOLD_HIGH_BYTES], V::in_range(p, 0x80, 0xFF) & singles,
                    w.at);
        // Quoted after the quotes before and at each byte.
        // The xor only where there are quotes: most windows of text have none.
        const std::uint64_t quoted =
            (dropped != 0 ? V::prefix_xor(dropped) : 0) ^ (s.in_quotes ? ~std::uint64_t{0} : 0);
        if (const std::uint64_t opening = dropped & quoted; opening != 0)
            note_place(s.report.kinds[VARNHOLD_OPEN_QUOTE],
                       w.at + 63 - static_cast<unsigned>(std::countl_zero(opening)));
        // Each of these is looked for until the first is found.
        if (s.report.kinds[VARNHOLD_UNQUOTED_STRING].count == 0)
            note_strings(s, dropped, quoted, firsts & quoted, w.at);
        // A pair outside quotes right after another: the trail byte before
        // its lead byte is of a pair outside quotes too, as no quote stands
        // between.
        if (code_count& glued = s.report.kinds[VARNHOLD_GLUED_PAIRS]; glued.count == 0)
            if (const std::uint64_t after =
                    firsts & ~quoted & (trails << 1 | (s.pair_outside_last ? 1u : 0u));
                after != 0)
                note_code(glued, w.at + static_cast<unsigned>(std::countr_zero(after)));

        // The pairs converted, when there are any, before the reports are
        // counted, so that the masks of the trail bytes are made once: for
        // all the compiler knows, the stores of the reports could change
        // the window's bytes.
        unsigned char conv[2 * WINDOW];
        std::uint64_t bad = 0, rare = 0; // none without a pair
        if (firsts != 0) V::jis_bytes_checked(p, firsts, trails, conv, bad, rare);
        count_pair_reports(s.report, PAIR_KINDS, bad, straddles && !is_sjis_trail(p[WINDOW]),
                           firsts, rare, p, w.at);

        unsigned char* o = w.o;
        if (V::FAST_SHUFFLE && s.line_pos + WINDOW + 1 < LINE_BUFFER - 2) {
            // No chunk ends in the window (a line so far that long takes the
            // way below): the comma of a quoted pair goes unless a double
            // quote follows, and waits when the pair ends the bytes taken.
            const std::uint64_t commas = trails & quoted & ~(quotes >> 1) & bits_below(len - 1);
            if ((firsts | dropped | bare_lfs) == 0) {
                // Nothing to change: the bytes taken, as they are.
                std::memcpy(o, p, WINDOW);
                o += len;
            } else {
                o += V::pair_text(o, p, firsts != 0 ? conv : p, bits_below(len), firsts, trails,
                                  commas, dropped, bare_lfs);
            }
            if (straddles) {
                // The pair's trail byte is p[64].
                const unsigned char cell = conv[WINDOW];
                const unsigned char text[4] = {'0', 'x', hex_digit(cell >> 4), hex_digit(cell)};
                std::memcpy(o, text, sizeof text);
                o += sizeof text;
                s.comma_waits = ((quoted >> (WINDOW - 1)) & 1) != 0;
            } else {
                s.comma_waits = ((trails & quoted) >> (len - 1) & 1) != 0;
            }
        } else {
            unsigned from = 0; // bytes before it are written
            write_changes(
                o, firsts | dropped | bare_lfs, from,
                [p](unsigned char* to, unsigned at) { std::memcpy(to, p + at, WINDOW); },
                [&](unsigned i, unsigned char*& to, unsigned& at, std::uint64_t& changed) {
                    at = i + 1; // a double quote is dropped
                    if (((firsts >> i) & 1) != 0) {
                        // The run of pairs from i on, written at once.
                        const unsigned n = static_cast<unsigned>(std::countr_zero(
                                               ~(firsts >> i) & 0x5555555555555555u)) /
                                           2;
                        const bool commas = ((quoted >> i) & 1) != 0;
                        to += V::hex_pairs(to, conv, i, n, commas);
                        at = i + 2 * n;
                        changed &= ~bits_below(at);
                        if (!commas) return true;
                        // The comma of the last one looks at the next byte of its chunk.
                        const bool chunk_ends = ends_chunk(line_pos_of(s, lfs, at - 1));
                        if (chunk_ends) note_edge(s, p, at, len, w.at);
                        if (at >= len) {
                            // Not known yet, unless the chunk ends here.
                            if (!chunk_ends) {
                                --to;
                                s.comma_waits = true;
                            }
                        } else if (p[at] == '"' && !chunk_ends) {
                            --to;
                        }
                    } else if (((bare_lfs >> i) & 1) != 0) {
                        *to++ = '\r';
                        *to++ = '\n';
                    }
                    return true;
                });
            if (from < len) {
                std::memcpy(o, p + from, WINDOW);
                o += len - from;
            }
        }
        const unsigned last = len - 1 < WINDOW ? len - 1 : WINDOW - 1;
        s.in_quotes = ((quoted >> last) & 1) != 0;
        // The last byte taken is the trail byte of a pair outside quotes.
        s.pair_outside_last = (straddles || ((trails >> last) & 1) != 0) && !s.in_quotes;
        const std::uint64_t taken_lfs = lfs & taken & bits_below(len);
        s.line_pos = taken_lfs != 0
                         ? len - 1 - static_cast<unsigned>(63 - std::countl_zero(taken_lfs))
                         : s.line_pos + len;
        if (len == WINDOW && take_line_end(w, o, len) != len) {
            ++len;
            s.line_pos = 0;
            s.pair_outside_last = false;
        }
        w.o = o;
        return len;
    }

    // The double quotes of a window (dropped), quoted telling those that
    // open a string; pairs, the lead bytes of the pairs in quotes. A string
    // closed with no pair in it is reported, and one left open at the end
    // of the window keeps whether it holds one.
    static void note_strings(state& s, std::uint64_t dropped, std::uint64_t quoted,
                             std::uint64_t pairs, std::uint64_t at) {
        unsigned from = 0; // the bytes of the string open
        for (; dropped != 0; dropped &= dropped - 1) {
            const unsigned i = static_cast<unsigned>(std::countr_zero(dropped));
            if (((quoted >> i) & 1) != 0) {
                s.string_at = at + i;
                s.string_has_pair = false;
            } else {
                if ((pairs & bits_below(i) & ~bits_below(from)) != 0) s.string_has_pair = true;
                if (!s.string_has_pair) note_unquoted_string(s);
            }
            from = i + 1;
        }
        if ((pairs & ~bits_below(from)) != 0) s.string_has_pair = true;
    }

    // A quoted pair that ends at from - 1 ends a chunk, so its comma was
    // written: before the closing quote, when the byte after it (at from,
    // or in the next window) is one.
    static void note_edge(state& s, const unsigned char* p, unsigned from, unsigned len,
                          std::uint64_t at) {
        if (from >= len)
            s.edge_comma = true;
        else if (p[from] == '"')
            note_code(s.report.kinds[VARNHOLD_EDGE_COMMA], at + from);
    }

    // The place in its line of byte i of the window: counted from the last
    // LF before it, or from the line's bytes before the window.
    static std::uint64_t line_pos_of(const state& s, std::uint64_t lfs, unsigned i) {
        const std::uint64_t before = lfs & bits_below(i);
        return before != 0 ? i - 1 - static_cast<unsigned>(63 - std::countl_zero(before))
                           : s.line_pos + i;
    }

    static bool held(const state& s, std::uint64_t& at) {
        at = s.lead_at;
        return s.byte_pending;
    }

    // The input ended: so did the chunk of a waiting look-ahead.
    static void finish(state& s, bulk_out& out) {
        if (s.comma_waits) out.put(',');
        s.comma_waits = false;
        if (s.byte_pending) note_code(s.report.kinds[VARNHOLD_LEAD_DROPPED], s.lead_at);
        if (s.in_quotes) s.report.kinds[VARNHOLD_OPEN_QUOTE].count = 1;
    }
};

} // namespace

// Reads the input a chunk at a time: a chunk ends after an LF or after
// LINE_BUFFER - 1 bytes, and its length, not a terminator, ends the scan,
// so a 0x00 is an ordinary byte. The look-ahead of the comma rule is the
// next byte of the chunk.
int varnhold_filter(in_stream& in, out_stream& out) {
    varnhold_state s;
    unsigned char line[LINE_BUFFER];
    for (std::size_t len; (len = in_read_chunk(in, line, LINE_BUFFER - 1)) > 0;) {
        for (std::size_t i = 0; i < len; ++i) {
            const next_byte next =
                i + 1 < len && line[i + 1] == '"' ? next_byte::closing_quote : next_byte::other;
            varnhold_step(s, line[i], next, 0, out);
        }
    }
    return 0;
}

int varnhold_filter_bulk(in_stream& in, out_stream& out) {
    return bulk_filter<varnhold_kernel>(in, out);
}
