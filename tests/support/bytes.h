// Byte strings for tests: built from hex, shown as hex.
#ifndef TEST_BYTES_H
#define TEST_BYTES_H

#include <cstddef>
#include <string>
#include <string_view>

// "41 0D 0A" -> the three bytes; spaces between bytes are optional.
std::string from_hex(std::string_view hex);

// The bytes as "41 0D 0A", for failure messages.
std::string to_hex(std::string_view bytes);

// Every LF as CR LF, as the text-mode output writes it.
std::string crlf(std::string_view text);

// n copies of s.
std::string repeat(std::string_view s, std::size_t n);

// A byte string compared by gtest shows as hex.
struct hex_bytes {
    std::string bytes;
    bool operator==(const hex_bytes&) const = default;
};
void PrintTo(const hex_bytes& b, std::ostream* os);

#endif
