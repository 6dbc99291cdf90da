/*
 * Converts between byte strings and hex text and builds test inputs by expanding line ends or
 * repeating a piece.
 */
#include "bytes.h"

#include <ostream>
#include <stdexcept>

namespace {
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("not a hex digit");
}
} // namespace

std::string from_hex(std::string_view hex) {
    std::string out;
    // The first digit of a byte, or -1 when none is pending. Blanks are skipped in either state,
    // so "4 1" also gives 0x41.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n') continue;
        if (high < 0) {
            high = nibble(c);
        } else {
            out.push_back(static_cast<char>(high << 4 | nibble(c)));
            high = -1;
        }
    }
    // A digit left without its partner is an error, not a byte.
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string to_hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up index the digit table correctly.
    for (unsigned char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Looks at the LF alone: an existing CR LF becomes CR CR LF.
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out.append(s);
    return out;
}

void PrintTo(const hex_bytes& b, std::ostream* os) {
    // Longer strings are cut to 200 bytes, with the full length in front.
    if (b.bytes.size() > 200)
        *os << b.bytes.size() << " bytes: " << to_hex(b.bytes.substr(0, 200)) << " ...";
    else
        *os << "[" << to_hex(b.bytes) << "]";
}
