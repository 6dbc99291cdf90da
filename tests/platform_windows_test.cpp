// The system calls of the stream layer on Windows, called directly (run
// under Wine in CI). A console is not at hand here: scripts/windows.sh
// runs the programs on one.
#include "platform.h"

#include "memory_file.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

// Gives n bytes of a fixed pattern in which a lost, repeated or shifted piece shows. With i * 7
// alone the pattern would repeat every 256 bytes; the i / 251 term moves each stretch on. Byte 0
// is 0, byte 256 is 1793 cut to 8 bits, which is 1, and byte 65536 is 5.
std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

TEST(PlatformWindows, StartPutsTheStandardDescriptorsInBinaryMode) {
    sys_start();
    // The check works once per descriptor: the _setmode call sets binary mode itself, so a second
    // look would find it whatever sys_start had done.
    for (int fd : {0, 1, 2}) {
        // _setmode gives the mode it replaces.
        EXPECT_EQ(::_setmode(fd, _O_BINARY), _O_BINARY) << fd;
    }
}

TEST(PlatformWindows, ReadAndWriteEveryByteOfAFile) {
    const int fd = memory_file();
    // Neighbouring bytes of the pattern differ by 7 or 8, so it never holds a CR right before an
    // LF. The tail adds that pair, then a Ctrl-Z with a byte after it and a lone CR at the end:
    // the bytes that text mode would change or stop at.
    const std::string data = bytes(3'000'000) + "\r\n\x1A\r";
    int err = 0;
    ASSERT_TRUE(
        sys_write_all(fd, reinterpret_cast<const unsigned char*>(data.data()), data.size(), err))
        << sys_error_text(err);
    EXPECT_EQ(memory_file_contents(fd), data);
    // Reads start at the descriptor's offset, which the write has moved on.
    ASSERT_EQ(::_lseek(fd, 0, SEEK_SET), 0);
    std::string back;
    unsigned char buf[65536];
    // The loop ends on 0 and on -1 alike, so a failed read shows up as a short result in the
    // comparison below. The 3000004 bytes need at least 46 reads of this buffer.
    for (long r; (r = sys_read(fd, buf, sizeof buf, err)) > 0;)
        back.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(r));
    EXPECT_EQ(back, data);
    EXPECT_EQ(sys_read(fd, buf, sizeof buf, err), 0); // stays at the end
    ::_close(fd);
}

TEST(PlatformWindows, PipeEndsWhenTheWriterCloses) {
    pipe_ends p = open_pipe();
    int err = 0;
    const unsigned char abc[] = {'a', 'b', 'c'};
    // One thread holds both ends, so the data has to fit in the pipe's buffer; with more, the
    // write would wait for a reader that never comes.
    ASSERT_TRUE(sys_write_all(p.write_end, abc, 3, err));
    ::_close(p.write_end);
    unsigned char buf[16];
    // Bytes written before the close are still delivered, and a read that asks for 16 returns with
    // the 3 there are.
    EXPECT_EQ(sys_read(p.read_end, buf, sizeof buf, err), 3);
    EXPECT_EQ(std::memcmp(buf, abc, 3), 0);
    EXPECT_EQ(sys_read(p.read_end, buf, sizeof buf, err), 0); // the end, not an error
    ::_close(p.read_end);
}

TEST(PlatformWindows, WriteToAPipeWithoutReaderFails) {
    pipe_ends p = open_pipe();
    ::_close(p.read_end);
    int err = 0;
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_FALSE(sys_write_all(p.write_end, abc, 3, err));
    // Windows says ERROR_NO_DATA; Wine, ERROR_PIPE_NOT_CONNECTED.
    EXPECT_TRUE(err == ERROR_NO_DATA || err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED)
        << err;
    EXPECT_STRNE(sys_error_text(err), "");
    ::_close(p.write_end);
}

TEST(PlatformWindows, ReadOfAWriteEndFails) {
    pipe_ends p = open_pipe();
    int err = 0;
    unsigned char buf[4];
    EXPECT_EQ(sys_read(p.write_end, buf, sizeof buf, err), -1);
    // The expected code comes from open_pipe along with the two ends, not from a constant here.
    EXPECT_EQ(err, p.read_error);
    ::_close(p.read_end);
    ::_close(p.write_end);
}

TEST(PlatformWindows, ClosedDescriptors) {
    const int fd = memory_file();
    ::_close(fd);
    int err = 0;
    EXPECT_FALSE(sys_close(fd, err));
    EXPECT_EQ(err, ERROR_INVALID_HANDLE);
    unsigned char buf[4] = {};
    // Cleared before the call, so that the code left by the previous failure cannot satisfy the
    // next check.
    err = 0;
    EXPECT_EQ(sys_read(fd, buf, sizeof buf, err), -1);
    EXPECT_EQ(err, ERROR_INVALID_HANDLE);
    err = 0;
    EXPECT_FALSE(sys_write_all(fd, buf, sizeof buf, err));
    EXPECT_EQ(err, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(sys_close(9999, err));
    // Opened only after the checks on fd, because a new descriptor may take the number just freed.
    const int open_fd = memory_file();
    EXPECT_TRUE(sys_close(open_fd, err));
    EXPECT_FALSE(sys_close(open_fd, err)) << "closed once already";
}

TEST(PlatformWindows, ErrorTextIsTheSystemsOneLine) {
    for (int e : {ERROR_INVALID_HANDLE, ERROR_DISK_FULL, ERROR_NO_DATA, ERROR_ACCESS_DENIED}) {
        const std::string text = sys_error_text(e);
        EXPECT_FALSE(text.empty()) << e;
        // Windows ends its own message texts with a line break; the text has to come without it,
        // fit to stand inside a line.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    // No message for the code: its number.
    EXPECT_STREQ(sys_error_text(0x3FFFFFF0), "error 1073741808");
}

TEST(PlatformWindows, FilesAndPipesAreNoTerminals) {
    const int fd = memory_file();
    pipe_ends p = open_pipe();
    for (int d : {fd, p.read_end, p.write_end}) {
        EXPECT_FALSE(sys_is_terminal(d));
        EXPECT_FALSE(sys_terminal_shows_utf8(d));
    }
    // Text for a console is not written anywhere else.
    const char8_t text[] = u8"漢字\n";
    // The length leaves out the terminating NUL: two characters of 3 bytes each and the line end,
    // 7 bytes.
    EXPECT_FALSE(sys_write_terminal_text(fd, text, sizeof text - 1));
    EXPECT_EQ(memory_file_contents(fd), "");
    sys_grow_pipe(p.write_end, 1 << 20); // nothing to grow on Windows; changes nothing
    int err = 0;
    const unsigned char x = 'x';
    EXPECT_TRUE(sys_write_all(p.write_end, &x, 1, err));
    ::_close(fd);
    ::_close(p.read_end);
    ::_close(p.write_end);
}

TEST(PlatformWindows, SameFileOnlyForOneRegularFile) {
    const int a1 = memory_file("a");
    const int b1 = memory_file("b");
    // A second descriptor on a1's file: the same handle duplicated.
    const int a2 = ::_dup(a1);
    pipe_ends p = open_pipe();
    EXPECT_TRUE(sys_is_regular_file(a1));
    EXPECT_FALSE(sys_is_regular_file(p.read_end));
    EXPECT_FALSE(sys_is_regular_file(9999));
    // Two descriptor numbers on one file count as the same, so the answer cannot come from
    // comparing the numbers; the pipe end below is not even the same as itself.
    EXPECT_TRUE(sys_same_file(a1, a2));
    EXPECT_TRUE(sys_same_file(a1, a1));
    EXPECT_FALSE(sys_same_file(a1, b1));
    EXPECT_FALSE(sys_same_file(p.read_end, p.write_end));
    EXPECT_FALSE(sys_same_file(p.read_end, p.read_end));
    EXPECT_FALSE(sys_same_file(a1, 9999));
    // A directory is no regular file.
    const HANDLE dir = ::CreateFileA(".", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    ASSERT_NE(dir, INVALID_HANDLE_VALUE);
    // The descriptor takes over the handle, so _close(d) closes both and no CloseHandle may
    // follow.
    const int d = ::_open_osfhandle(reinterpret_cast<intptr_t>(dir), _O_RDONLY);
    EXPECT_FALSE(sys_is_regular_file(d));
    EXPECT_FALSE(sys_same_file(d, d));
    ::_close(d);
    for (int fd : {a1, a2, b1, p.read_end, p.write_end})
        ::_close(fd);
}

TEST(PlatformWindows, PositionAndReadAtLeaveTheOffset) {
    const int fd = memory_file("0123456789");
    ASSERT_EQ(::_lseek(fd, 4, SEEK_SET), 4);
    std::uint64_t offset = 0, size = 0;
    EXPECT_TRUE(sys_file_position(fd, offset, size));
    EXPECT_EQ(offset, 4U);
    EXPECT_EQ(size, 10U);
    unsigned char buf[16] = {};
    EXPECT_EQ(sys_read_at(fd, buf, 3, 7), 3U);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "789");
    EXPECT_EQ(sys_read_at(fd, buf, sizeof buf, 10), 0U); // at the end
    EXPECT_EQ(sys_read_at(fd, buf, sizeof buf, 8), 2U);  // a short read at the end
    EXPECT_EQ(::_lseek(fd, 0, SEEK_CUR), 4);
    // The next read goes on from the offset.
    int err = 0;
    EXPECT_EQ(sys_read(fd, buf, 2, err), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "45");
    ::_close(fd);

    pipe_ends p = open_pipe();
    EXPECT_FALSE(sys_file_position(p.read_end, offset, size));
    // A pipe gives 0, just as the end of a file does; only sys_file_position tells the two apart.
    EXPECT_EQ(sys_read_at(p.read_end, buf, sizeof buf, 0), 0U);
    ::_close(p.read_end);
    ::_close(p.write_end);
}

} // namespace
