#include "pennick.h"

#include "bulk_driver.h"
#include "kana_escape.h"
#include "sjis_code.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

struct pennick_state {
    bool trail_expected = false; // the previous byte was a lead byte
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

struct pennick_kernel {
    using state = pennick_state;
    static constexpr cr_rule rule = cr_rule::before_lf;
    static constexpr std::size_t WINDOW_READ = WINDOW + 1;
    // Four bytes for each of 64, and the stray bytes of the last copy.
    static constexpr std::size_t MAX_WINDOW_OUT = 5 * WINDOW;
    static constexpr int STOP_STATUS = 0;
    static constexpr bool LINE_REPORTS = false;
    static constexpr const char* BAD_CODES_TEXT = nullptr;
    static constexpr const char* NO_ROW_TEXT = nullptr;
    static constexpr const char* MISFIT_TEXT = nullptr;
    static constexpr const char* DROPPED_TEXT = nullptr;
    // Text in UTF-8 would have its bytes 0xA1..0xDF written as escapes;
    // ISO-2022-JP text has no half-width katakana bytes to escape.
    static constexpr unsigned EVIDENCE =
        CHECK_UTF8 | CHECK_EUC_JP | CHECK_SJIS | SJIS_FOR_EUC | CHECK_ISO_2022_JP;

    // One byte through the conversion. Pairs are counted from the start of
    // the text: the byte after a lead byte is its trail byte, copied
    // unexamined, and never itself taken as a lead byte.
    template <class Out> static bool step(state& s, unsigned char b, std::uint64_t, Out& out) {
        if (s.trail_expected) {
            s.trail_expected = false;
            out.put(b);
        } else if (is_sjis_lead(b)) {
            s.trail_expected = true;
            out.put(b);
        } else if (is_half_width_kana(b)) {
            put_kana_escape(out, b);
        } else {
            out.put(b);
        }
        return true;
    }

    // 64 bytes: masks tell the lead bytes, which of them are paired from
    // the left (and so which bytes are trail bytes), and the bytes that
    // change (an LF with no CR before it, and a half-width katakana byte
    // that is no trail byte). Everything between them is copied in bulk,
    // double-byte runs and CR LF line ends included.
    template <class V> static unsigned window(state& s, window_io& w) {
        const unsigned char* const p = w.p;
        const std::uint64_t trails = taken_bits(V::sjis_leads(p), s.trail_expected);
        const std::uint64_t bare_lfs = lfs_without_cr(V::eq(p, '\n'), V::eq(p, '\r'), w);
        std::uint64_t changed = (V::in_range(p, 0xA1, 0xDF) & ~trails) | bare_lfs;
        unsigned char* o = w.o;
        unsigned from = 0; // bytes before it are written
        while (changed != 0) {
            const unsigned i = static_cast<unsigned>(std::countr_zero(changed));
            changed &= changed - 1;
            std::memcpy(o, p + from, WINDOW);
            o += i - from;
            const byte_spelling& r = REPLACEMENTS[p[i]];
            std::memcpy(o, r.bytes, sizeof r.bytes);
            o += r.len;
            from = i + 1;
        }
        std::memcpy(o, p + from, WINDOW);
        w.o = o + (WINDOW - from);
        return take_line_end(w, w.o, WINDOW);
    }

    // Nothing is held: a lead byte is written as it is read.
    static bool held(const state&, std::uint64_t&) { return false; }

    static void finish(state&, bulk_out&) {}
};

} // namespace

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
