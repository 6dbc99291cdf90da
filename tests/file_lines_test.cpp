// The lines of places read back from a regular file: every offset of a
// file of several read buffers, against a plain count, at every level.
#include "filter_stream.h"
#include "input_report.h"
#include "memory_file.h"
#include "vector_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Lines of every length from 0 to 200 bytes, LFs alone and CR LFs, past
// three buffers of the read-back.
std::string text_of_lines() {
    std::string t;
    for (unsigned n = 0; t.size() < 3 * STREAM_BLOCK + 5000; n = (n * 37 + 11) % 201)
        t += std::string(n, static_cast<char>('a' + n % 26)) + (n % 3 == 0 ? "\r\n" : "\n");
    return t;
}

std::uint64_t plain_line(const std::string& t, std::uint64_t at) {
    return 1 + static_cast<std::uint64_t>(
                   std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TEST(FileLines, EveryOffsetInOneReadAsByAPlainCount) {
    const std::string text = text_of_lines();
    const int fd = memory_file(text);
    const std::uint64_t size = text.size();
    // The buffer edges, the first and last bytes and the end, two places
    // at one offset, and a few hundred others.
    std::vector<std::uint64_t> at = {
        0,        0,   1, STREAM_BLOCK - 1, STREAM_BLOCK, STREAM_BLOCK + 1, 2 * STREAM_BLOCK,
        size - 1, size};
    for (std::uint64_t i = 7; i < size; i += 997)
        at.push_back(i);
    std::sort(at.begin(), at.end());
    for_each_vector_level([&] {
        std::vector<std::uint64_t> lines(at.size(), 99);
        lines_in_file(fd, at.data(), lines.data(), at.size());
        for (std::size_t i = 0; i < at.size(); ++i)
            ASSERT_EQ(lines[i], plain_line(text, at[i])) << "offset " << at[i];
        EXPECT_EQ(line_in_file(fd, size - 1), plain_line(text, size - 1));
    });
    ::close(fd);
}

TEST(FileLines, OffsetsPastTheEndAreUnknown) {
    const std::string text = "one\ntwo\nthree\n";
    const int fd = memory_file(text);
    const std::uint64_t at[] = {0, 5, text.size(), text.size() + 1, text.size() + 100000};
    std::uint64_t lines[std::size(at)];
    lines_in_file(fd, at, lines, std::size(at));
    EXPECT_EQ(lines[0], 1u);
    EXPECT_EQ(lines[1], 2u);
    EXPECT_EQ(lines[2], 4u);
    EXPECT_EQ(lines[3], 0u);
    EXPECT_EQ(lines[4], 0u);
    EXPECT_EQ(line_in_file(fd, text.size() + 1), 0u);
    ::close(fd);
}

} // namespace
