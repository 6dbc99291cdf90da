/*
 * Checks the text-mode translation of the input and output streams against real file descriptors.
 * On input, data goes into a memory file, a stream is opened on it with a CR rule and a block
 * size, and the bytes drained from it are compared with the expected ones. On output, bytes are
 * put one at a time and flushed before the file is read back. The input cases repeat at several
 * block sizes because the result must not depend on where a read splits the data. The tests close
 * the descriptors themselves.
 */
#include "filter_stream.h"

#include "memory_file.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// At size 1 the CR and LF of a pair come from separate reads, so a CR must be held until the next
// byte is known.
constexpr std::size_t BLOCK_SIZES[] = {1, 2, 3, 512, STREAM_BLOCK};

// What a program receives, byte by byte, from a file holding data.
std::string received(std::string_view data, cr_rule rule, std::size_t block) {
    const int fd = memory_file(data);
    auto in = std::make_unique<in_stream>();
    in_open(*in, fd, rule, block);
    std::string got;
    // Bytes arrive as 0 to 255, so c has to be an int: FF reads as 255 and stays distinct from the
    // -1 that ends the loop.
    for (int c; (c = in->get()) >= 0;)
        got.push_back(static_cast<char>(c));
    // Once ended, the stream stays ended.
    EXPECT_EQ(in->get(), -1);
    EXPECT_EQ(in->get(), -1);
    // A failed read also gives -1; an error of 0 tells a normal end of input from it.
    EXPECT_EQ(in->error, 0);
    ::close(fd);
    return got;
}

// What a program receives through chunk reads of at most max bytes; each
// chunk is followed by '|' so that the chunk boundaries show.
std::string received_chunks(std::string_view data, std::size_t block, std::size_t max) {
    const int fd = memory_file(data);
    auto in = std::make_unique<in_stream>();
    in_open(*in, fd, cr_rule::every, block);
    std::string got;
    unsigned char chunk[1024];
    // max must not exceed the size of chunk. A count of 0 means the end, since an empty line still
    // yields its LF.
    for (std::size_t n; (n = in_read_chunk(*in, chunk, max)) > 0;) {
        got.append(reinterpret_cast<const char*>(chunk), n);
        got.push_back('|');
    }
    ::close(fd);
    return got;
}

struct input_case {
    const char* name;
    // byte_filters is expected under before_lf, which drops a CR only directly before an LF;
    // line_filter under every, which drops each CR. So 0D 0D 0A gives 0D 0A and 0A.
    std::string file, byte_filters, line_filter;
};

std::vector<input_case> input_cases() {
    // With blocks of 512, 510 A put CR LF in the last two bytes of the first block; 511 A leave
    // the CR there and the LF in the next.
    return {
        {"CR LF", from_hex("41 0D 0A 42"), from_hex("41 0A 42"), from_hex("41 0A 42")},
        {"lone CR", from_hex("41 0D 42"), from_hex("41 0D 42"), from_hex("41 42")},
        {"CR CR LF", from_hex("41 0D 0D 0A"), from_hex("41 0D 0A"), from_hex("41 0A")},
        {"CR at end", from_hex("41 0D"), from_hex("41 0D"), from_hex("41")},
        {"CR before Ctrl-Z", from_hex("41 0D 1A 42"), from_hex("41 0D"), from_hex("41")},
        {"Ctrl-Z inside", from_hex("41 1A 42 0D 0A"), from_hex("41"), from_hex("41")},
        {"Ctrl-Z first", from_hex("1A 41"), "", ""},
        {"510 A, CR LF", repeat("A", 510) + "\r\n", repeat("A", 510) + "\n",
         repeat("A", 510) + "\n"},
        {"511 A, CR LF", repeat("A", 511) + "\r\n", repeat("A", 511) + "\n",
         repeat("A", 511) + "\n"},
        {"high bytes", from_hex("FF 00 7F"), from_hex("FF 00 7F"), from_hex("FF 00 7F")},
        {"empty", "", "", ""},
        {"CR run", from_hex("0D 0D 0D 0A 0D"), from_hex("0D 0D 0A 0D"), from_hex("0A")},
        {"Ctrl-Z after held CR", from_hex("0D 0D 1A"), from_hex("0D 0D"), ""},
    };
}

TEST(InputTranslation, TableAtEveryBlockSize) {
    for (const input_case& c : input_cases()) {
        for (std::size_t block : BLOCK_SIZES) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            EXPECT_EQ(hex_bytes{received(c.file, cr_rule::before_lf, block)},
                      hex_bytes{c.byte_filters});
            EXPECT_EQ(hex_bytes{received(c.file, cr_rule::every, block)}, hex_bytes{c.line_filter});
        }
    }
}

// The CR of a CR LF falls at every place relative to the block boundaries.
TEST(InputTranslation, CrLfAcrossEveryBlockBoundary) {
    for (std::size_t block : {1, 2, 3, 4, 7, 512}) {
        // The CR sits at offset k, so with block 4 it ends a block at k = 3 and k = 7.
        for (std::size_t k = 0; k <= 2 * block + 2; ++k) {
            SCOPED_TRACE("block " + std::to_string(block) + ", " + std::to_string(k) + " bytes");
            const std::string file = repeat("A", k) + "\r\nB\r\r\nC\r";
            const std::string want = repeat("A", k) + "\nB\r\nC\r";
            EXPECT_EQ(received(file, cr_rule::before_lf, block), want);
            EXPECT_EQ(received(file, cr_rule::every, block), repeat("A", k) + "\nB\nC");
        }
    }
}

TEST(InputTranslation, AllByteValuesButCrAndCtrlZPass) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x0D && b != 0x1A) all.push_back(static_cast<char>(b));
    for (std::size_t block : BLOCK_SIZES) {
        EXPECT_EQ(received(all, cr_rule::before_lf, block), all);
        EXPECT_EQ(received(all, cr_rule::every, block), all);
    }
}

TEST(InputTranslation, FailedReadEndsTheInputAndIsKept) {
    const pipe_ends p = open_pipe();
    auto in = std::make_unique<in_stream>();
    in_open(*in, p.write_end, cr_rule::before_lf); // the write end cannot be read
    EXPECT_EQ(in->get(), -1);
    EXPECT_EQ(in->error, p.read_error);
    EXPECT_EQ(in->get(), -1);
    ::close(p.read_end);
    ::close(p.write_end);
}

TEST(ChunkRead, EndsAtLineFeedOrAtMax) {
    for (std::size_t block : BLOCK_SIZES) {
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(received_chunks("ab\ncd\n\nef", block, 1023), "ab\n|cd\n|\n|ef|");
        // The explicit lengths keep the NUL, which would otherwise end the literal.
        EXPECT_EQ(received_chunks(std::string("a\0b\n", 4), block, 1023),
                  std::string("a\0b\n|", 5));
        EXPECT_EQ(received_chunks("abcdefg\n", block, 3), "abc|def|g\n|");
        // The lone CR vanishes, joining d and e, and Ctrl-Z ends the last chunk without an LF.
        EXPECT_EQ(received_chunks("abc\r\nd\re\x1A\n", block, 1023), "abc\n|de|");
        // A line of 1022 bytes and its LF is one chunk; 1023 bytes make two.
        EXPECT_EQ(received_chunks(repeat("x", 1022) + "\n", block, 1023),
                  repeat("x", 1022) + "\n|");
        EXPECT_EQ(received_chunks(repeat("x", 1023) + "\n", block, 1023),
                  repeat("x", 1023) + "|\n|");
        EXPECT_EQ(received_chunks("", block, 1023), "");
    }
}

TEST(OutputTranslation, Table) {
    struct {
        // Output adds a CR before each LF even if one is already there, and 1A is written as plain
        // data.
        std::string handed, file;
    } const cases[] = {
        {from_hex("41 0A"), from_hex("41 0D 0A")},
        {from_hex("41 0D 0A"), from_hex("41 0D 0D 0A")},
        {from_hex("0D"), from_hex("0D")},
        {from_hex("0A 0A"), from_hex("0D 0A 0D 0A")},
        {from_hex("1A 00 FF"), from_hex("1A 00 FF")},
        {"", ""},
        {repeat("ab\n", 50000), repeat("ab\r\n", 50000)},
    };
    for (const auto& c : cases) {
        const int fd = memory_file();
        auto out = std::make_unique<out_stream>();
        out_open(*out, fd, "test");
        for (char ch : c.handed)
            out->put(static_cast<unsigned char>(ch));
        out->flush();
        EXPECT_EQ(hex_bytes{memory_file_contents(fd)}, hex_bytes{c.file});
        ::close(fd);
    }
}

} // namespace
