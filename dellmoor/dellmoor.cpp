#include "dellmoor.h"

#include "byte_scan.h"
#include "kana_escape.h"
#include "sjis_code.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The values of escape_state: how much of an escape has been read. Nothing
// read in states 1..3 has been written yet.
constexpr int TEXT = 0;             // no escape in progress
constexpr int BACKSLASH_READ = 1;   // a backslash
constexpr int ESCAPE_OPENED = 2;    // a backslash and an x or X
constexpr int FIRST_DIGIT_READ = 3; // and one digit, its value times 16 in escape_value

// One line on standard output, after the bytes converted so far. The
// question marks are part of the text; the offending byte is not shown.
constexpr char SYNTAX_ERROR_MESSAGE[] = "Syntax error detected by \\x??\n";

// The value 0..15 of a hexadecimal digit of either case, or -1 for any
// other byte. Letters and digits are those of plain ASCII only.
constexpr int hex_digit_value(unsigned char b) {
    unsigned v = b;
    if (v >= 0x61 && v <= 0x7A) v -= 0x20;
    if (v >= 0x41 && v <= 0x46) return static_cast<int>(v - 0x37);
    if (v >= 0x30 && v <= 0x39) return static_cast<int>(v & 0x0F);
    return -1;
}

void put_syntax_error(out_stream& out) {
    for (const char* m = SYNTAX_ERROR_MESSAGE; *m != '\0'; ++m)
        out.put(static_cast<unsigned char>(*m));
}

// One byte through the state machine. False at a syntax error: the escape
// read so far and the offending byte are dropped, the message is written,
// and the rest of the input is to be left unread.
inline bool dellmoor_step(int& escape_state, std::uint16_t& escape_value, unsigned char b,
                          out_stream& out) {
    switch (escape_state) {
    case TEXT:
        if (b == '\\')
            escape_state = BACKSLASH_READ;
        else
            out.put(b);
        break;
    case BACKSLASH_READ:
        if (b == 'x' || b == 'X') {
            escape_state = ESCAPE_OPENED;
        } else {
            out.put('\\');
            out.put(b);
            escape_state = TEXT;
        }
        break;
    case ESCAPE_OPENED:
    case FIRST_DIGIT_READ: {
        const int digit = hex_digit_value(b);
        if (digit < 0) {
            put_syntax_error(out);
            return false;
        }
        if (escape_state == ESCAPE_OPENED) {
            escape_value = static_cast<std::uint16_t>(digit << 4);
            escape_state = FIRST_DIGIT_READ;
            break;
        }
        escape_value |= static_cast<std::uint16_t>(digit);
        if (is_half_width_kana(escape_value))
            out.put(static_cast<unsigned char>(escape_value));
        else
            put_kana_escape(out, escape_value);
        escape_state = TEXT;
        break;
    }
    }
    return true;
}

} // namespace

// A backslash, an x or X and two hexadecimal digits of either case give the
// byte of their value when it lies in 0xA1..0xDF, and otherwise the escape
// again in its written form (lower-case x, upper-case digits). Any other
// backslash is copied with the byte after it, which is not examined
// further, so backslashes pair from the left. Shift_JIS is not known here:
// a trail byte 0x5C is a backslash like any other. An escape cut off by the
// end of the input is dropped.
int dellmoor_filter(in_stream& in, out_stream& out) {
    int escape_state = TEXT;
    std::uint16_t escape_value = 0;
    for (int c; (c = in.get()) >= 0;)
        if (!dellmoor_step(escape_state, escape_value, static_cast<unsigned char>(c), out))
            return DELLMOOR_SYNTAX_ERROR;
    return 0;
}

namespace {

// The hexadecimal digit values of all bytes, -1 for those that are none.
constexpr std::array<std::int8_t, 256> make_digit_values() {
    std::array<std::int8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = static_cast<std::int8_t>(hex_digit_value(static_cast<unsigned char>(b)));
    return t;
}

constexpr std::array<std::int8_t, 256> DIGIT_VALUES = make_digit_values();

// What a complete escape becomes, by its value.
constexpr std::array<byte_spelling, 256> make_escape_outputs() {
    std::array<byte_spelling, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = is_half_width_kana(v) ? byte_spelling{{static_cast<unsigned char>(v), 0, 0, 0}, 1}
                                     : kana_escape(v);
    return t;
}

constexpr std::array<byte_spelling, 256> ESCAPE_OUTPUTS = make_escape_outputs();

// Input bytes taken 64 at a time; an escape that starts among them is read
// to its end, and the copies below read up to 131 bytes ahead and write up
// to 2 * 64 + 64 bytes past the output position.
constexpr std::ptrdiff_t STEP = SCAN_WIDTH_4;
constexpr std::ptrdiff_t READ_AHEAD = 2 * STEP + 3;
constexpr std::size_t FLUSH_AT = STREAM_BLOCK + OUT_SLACK - 3 * STEP;

} // namespace

// The same conversion, working on the stream buffers directly, 64 bytes at
// a time: masks tell the backslashes, which of them are paired from the
// left (and so which open an escape, being followed by an x or X), and the
// LFs. Everything else is copied in bulk. Each step begins outside an
// escape: a backslash that ends the 64 bytes waits for the next step. The
// bytes where an input block ends, and output to a terminal, go byte by
// byte through the plain loop's steps.
int dellmoor_filter_fast(in_stream& in, out_stream& out) {
    if (out.limit < STREAM_BLOCK) return dellmoor_filter(in, out);
    int escape_state = TEXT;
    std::uint16_t escape_value = 0;
    while (in.cur != in.end || in.refill()) {
        const unsigned char* p = in.cur;
        const unsigned char* const e = in.end;
        for (; p != e && escape_state != TEXT; ++p)
            if (!dellmoor_step(escape_state, escape_value, *p, out)) return DELLMOOR_SYNTAX_ERROR;
        unsigned char* o = out.buf + out.len;
        while (e - p >= READ_AHEAD) {
            o = out.flush_past(o, out.buf + FLUSH_AT);
            const byte_vec_4 x = load_bytes_4(p);
            const std::uint64_t backslashes = eq_bits(x, '\\');
            bool last_takes_next = false;
            const std::uint64_t opening = backslashes & ~taken_bits(backslashes, last_takes_next);
            const std::uint64_t x_after = (eq_bits(x, 'x') | eq_bits(x, 'X')) >> 1;
            std::uint64_t changed = (opening & x_after) | eq_bits(x, '\n');
            const unsigned len = static_cast<unsigned>(STEP) - (last_takes_next ? 1 : 0);
            unsigned from = 0; // bytes before it are written
            while (changed != 0) {
                const unsigned i = static_cast<unsigned>(std::countr_zero(changed));
                changed &= changed - 1;
                std::memcpy(o, p + from, STEP);
                o += i - from;
                if (p[i] == '\n') {
                    *o++ = '\r';
                    *o++ = '\n';
                    from = i + 1;
                    continue;
                }
                const std::int8_t high = DIGIT_VALUES[p[i + 2]];
                const std::int8_t low = DIGIT_VALUES[p[i + 3]];
                if ((high | low) < 0) {
                    out.len = static_cast<std::size_t>(o - out.buf);
                    put_syntax_error(out);
                    return DELLMOOR_SYNTAX_ERROR;
                }
                const byte_spelling& r = ESCAPE_OUTPUTS[static_cast<unsigned>(high << 4 | low)];
                std::memcpy(o, r.bytes, sizeof r.bytes);
                o += r.len;
                from = i + 4;
            }
            const unsigned stop = from > len ? from : len;
            std::memcpy(o, p + from, STEP);
            o += stop - from;
            p += stop;
        }
        out.len = static_cast<std::size_t>(o - out.buf);
        for (; p != e; ++p)
            if (!dellmoor_step(escape_state, escape_value, *p, out)) return DELLMOOR_SYNTAX_ERROR;
        in.cur = e;
    }
    return 0;
}
