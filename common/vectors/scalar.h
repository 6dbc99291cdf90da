// The plain routines of the vector layer, one byte at a time: the
// reference that every level must equal.
#ifndef VECTORS_SCALAR_H
#define VECTORS_SCALAR_H

#include "bits.h"
#include "levels.h"

#include "hex_digits.h"
#include "sjis_code.h"

#include <cstdint>
#include <cstring>

// The plain routines, one byte at a time: the reference for every level.
struct scalar_vectors {
    static constexpr vector_level level = vector_level::scalar;
    // Whether insert_bytes and compress_bytes are single steps here rather
    // than byte loops: the kernels pick their way of writing by it.
    static constexpr bool FAST_SHUFFLE = false;

    // Bytes equal to c.
    static std::uint64_t eq(const unsigned char* p, unsigned char c) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{p[i] == c} << i;
        return m;
    }

    // Bytes in lo..hi.
    static std::uint64_t in_range(const unsigned char* p, unsigned char lo, unsigned char hi) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{p[i] >= lo && p[i] <= hi} << i;
        return m;
    }

    // Shift_JIS lead bytes (is_sjis_lead).
    static std::uint64_t sjis_leads(const unsigned char* p) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{is_sjis_lead(p[i])} << i;
        return m;
    }

    // Shift_JIS trail bytes (is_sjis_trail).
    static std::uint64_t sjis_trails(const unsigned char* p) {
        std::uint64_t m = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            m |= std::uint64_t{is_sjis_trail(p[i])} << i;
        return m;
    }

    // The 64 bytes at p, each byte whose bit is set in firsts made the first
    // byte of convert of the pair p[i], p[i+1], each one set in seconds the
    // second byte of convert of the pair p[i-1], p[i], every other byte as
    // it is: jis_bytes and sjis_bytes, one direction each.
    template <std::uint16_t (*convert)(std::uint16_t)>
    static void pair_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                           unsigned char* w) {
        for (unsigned i = 0; i < WINDOW; ++i) {
            w[i] = p[i];
            if ((seconds >> i) & 1)
                w[i] = static_cast<unsigned char>(
                    convert(static_cast<std::uint16_t>(p[i - 1] << 8 | p[i])) & 0xFF);
            if ((firsts >> i) & 1)
                w[i] = static_cast<unsigned char>(
                    convert(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1])) >> 8);
        }
    }

    // The 64 bytes at p as the JIS codes of the pairs among them: a byte
    // whose bit is set in firsts is a lead byte, of the pair p[i], p[i+1],
    // and becomes the row byte of sjis_to_jis of it, one set in seconds is
    // the trail byte of the pair p[i-1], p[i] and becomes the cell byte,
    // every other byte stays as it is. Every byte is converted on its own,
    // so pairs of every alignment are converted at once. w[64] becomes the
    // cell byte of the pair p[63], p[64]. Reads p[0..64]. The bits of
    // seconds are those after the bits of firsts, as pairing from the left
    // gives them (taken_bits).
    static void jis_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                          unsigned char* w) {
        pair_bytes<sjis_to_jis>(p, firsts, seconds, w);
        w[WINDOW] = jis_cell_byte(p[WINDOW]);
    }

    // The 32 pairs p[2k], p[2k+1] as JIS codes made Shift_JIS pairs, each
    // by jis_to_sjis (0x00 0x00 for a code with a byte outside 0x21..0x7E).
    static void sjis_pairs(const unsigned char* p, unsigned char* w) {
        for (unsigned i = 0; i < WINDOW; i += 2) {
            const std::uint16_t s = jis_to_sjis(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]));
            w[i] = static_cast<unsigned char>(s >> 8);
            w[i + 1] = static_cast<unsigned char>(s & 0xFF);
        }
    }

    // The 64 bytes at src written at dst, with one byte put in before each
    // byte whose bit is set in a (va), in b (vb) or in c (vc); the masks are
    // disjoint. Gives the count written; up to 64 bytes of no use may
    // follow them.
    static unsigned insert_bytes(unsigned char* dst, const unsigned char* src, std::uint64_t a,
                                 unsigned char va, std::uint64_t b, unsigned char vb,
                                 std::uint64_t c, unsigned char vc) {
        unsigned n = 0;
        for (unsigned i = 0; i < WINDOW; ++i) {
            if ((a >> i) & 1) dst[n++] = va;
            if ((b >> i) & 1) dst[n++] = vb;
            if ((c >> i) & 1) dst[n++] = vc;
            dst[n++] = src[i];
        }
        return n;
    }

    // The bytes at src whose bit is set in keep, in order, at dst. Gives
    // their count; up to 64 bytes of no use may follow them.
    static unsigned compress_bytes(unsigned char* dst, const unsigned char* src,
                                   std::uint64_t keep) {
        unsigned n = 0;
        for (unsigned i = 0; i < WINDOW; ++i)
            if ((keep >> i) & 1) dst[n++] = src[i];
        return n;
    }

    // The 64 bytes at p as Shift_JIS pairs of the JIS codes among them, the
    // counterpart of jis_bytes: a byte whose bit is set in firsts is the
    // first byte of the code p[i], p[i+1] and becomes the lead byte of
    // jis_to_sjis of it, one set in seconds (the byte after a first)
    // becomes the trail byte of the code p[i-1], p[i], every other byte
    // stays as it is. Reads p[0..64].
    static void sjis_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                           unsigned char* w) {
        pair_bytes<jis_to_sjis>(p, firsts, seconds, w);
    }

    // The bytes w[from..63] of a window w just converted, at dst, and as
    // many bytes of no use after them, 64 in all (from up to 63; the 128
    // bytes at w are readable). Levels that can shift a register do so
    // rather than read w back at another offset.
    static void copy_from(unsigned char* dst, const unsigned char* w, unsigned from) {
        std::memcpy(dst, w + from, WINDOW);
    }

    // prefix_xor of m: which bytes stand after an odd number of the bytes
    // marked (quotes, shift codes).
    static std::uint64_t prefix_xor(std::uint64_t m) { return ::prefix_xor(m); }

    // The n JIS codes w[from], w[from+1]; w[from+2], w[from+3]; ... as byte
    // constants "0xRR,0xCC", each with a comma after it when commas is
    // set, at dst (from + 2n up to 65). Gives the count written, 9 or 10 a
    // code; up to 64 bytes of no use may follow (192 at AVX-512).
    static unsigned hex_pairs(unsigned char* dst, const unsigned char* w, unsigned from, unsigned n,
                              bool commas) {
        unsigned char* o = dst;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned char r = w[from + 2 * k];
            const unsigned char c = w[from + 2 * k + 1];
            const unsigned char text[10] = {'0', 'x', hex_digit(r >> 4), hex_digit(r), ',',
                                            '0', 'x', hex_digit(c >> 4), hex_digit(c), ','};
            std::memcpy(o, text, sizeof text);
            o += commas ? 10 : 9;
        }
        return static_cast<unsigned>(o - dst);
    }
    // varnhold: jis_bytes with the checks of the pairs' reports.
    // jis_bytes, and of its pairs: in bad the seconds that are no trail
    // byte, in rare the firsts whose lead byte is one of 0x85..0x88 and
    // 0xEB..0xFC (rare_leads), by the masks (bits.h).
    // The levels that convert pair by pair check them on the way.
    static constexpr auto jis_bytes_checked = jis_bytes_checked_by_masks<scalar_vectors>;
    // The text of a whole window at once, for the levels that shuffle in
    // a step (FAST_SHUFFLE): of the 64 bytes at p and their codes at w
    // (jis_bytes), each byte of taken written, in order, as a byte of
    // dropped gives nothing, one of bare "\r\n", one of firsts "0xRR,"
    // (RR its code byte), one of seconds "0xCC" and a comma when set in
    // commas, any other the byte itself. Gives the count written; up to 64
    // bytes of no use may follow. The masks lie in taken; dropped, bare,
    // firsts and seconds are disjoint, and commas lies in seconds.
    static unsigned pair_text(unsigned char* dst, const unsigned char* p, const unsigned char* w,
                              std::uint64_t taken, std::uint64_t firsts, std::uint64_t seconds,
                              std::uint64_t commas, std::uint64_t dropped, std::uint64_t bare) {
        unsigned char* o = dst;
        for (unsigned i = 0; i < WINDOW; ++i) {
            const auto bit = [i](std::uint64_t m) { return ((m >> i) & 1) != 0; };
            if (!bit(taken) || bit(dropped)) continue;
            if (bit(bare)) {
                *o++ = '\r';
                *o++ = '\n';
            } else if (bit(firsts) || bit(seconds)) {
                *o++ = '0';
                *o++ = 'x';
                *o++ = hex_digit(w[i] >> 4);
                *o++ = hex_digit(w[i]);
                if (bit(firsts) || bit(commas)) *o++ = ',';
            } else {
                *o++ = p[i];
            }
        }
        return static_cast<unsigned>(o - dst);
    }

    // brisel's windows of valid pairs: whether it takes them in one way at
    // this level (measured faster than the general one), and that way's
    // routines.
    static constexpr bool VALID_PAIR_WINDOWS = false;
    // The marks of the window at p (sjis_window_marks).
    static void sjis_marks(const unsigned char* p, sjis_window_marks& m) {
        m = {};
        for (unsigned i = 0; i < WINDOW; ++i) {
            const unsigned b = sjis_mark_bits(p[i]);
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (b & MARK_LEAD) m.leads |= bit;
            if (b & MARK_NO_TRAIL) m.no_trails |= bit;
            if ((b & MARK_RARE_LEAD) || ((b & MARK_LEAD_88) && p[i + 1] < 0x9F))
                m.rare_leads |= bit;
            if (b & MARK_SHIFT_CODE) m.shift_codes |= bit;
            if (b & MARK_CR) m.crs |= bit;
            if (b & MARK_LF) m.lfs |= bit;
        }
    }
    // jis_bytes where every pair marked is a valid one (its trail byte is
    // one, p[64] too when bit 63 of firsts is set): the levels may leave
    // out the tests of the trail bytes.
    static void jis_valid_bytes(const unsigned char* p, std::uint64_t firsts, std::uint64_t seconds,
                                unsigned char* w) {
        jis_bytes(p, firsts, seconds, w);
    }

    // quendal's windows that begin with the second byte of a code.
    // sjis_bytes with before as the byte before p[0] (the first byte of a
    // code whose second byte is p[0], where bit 0 of seconds is set).
    static void sjis_bytes_after(const unsigned char* p, std::uint64_t firsts,
                                 std::uint64_t seconds, unsigned char before, unsigned char* w) {
        pair_bytes<jis_to_sjis>(p, firsts, seconds & ~std::uint64_t{1}, w);
        if ((seconds & ~firsts & 1) != 0)
            w[0] = static_cast<unsigned char>(
                jis_to_sjis(static_cast<std::uint16_t>(before << 8 | p[0])) & 0xFF);
    }
};

#endif
