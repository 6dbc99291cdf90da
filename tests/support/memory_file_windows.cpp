/*
 * Provides the same functions on Windows, with a temporary file that the system deletes when its
 * descriptor is closed. Files and pipes are opened in binary mode, so line ends and 0x1A pass
 * unchanged, and are not inherited by child processes.
 */
#include "memory_file.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <sys/stat.h>

int memory_file(std::string_view data) {
    char dir[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD len = ::GetTempPathA(sizeof dir, dir);
    // A length above the buffer size is the size GetTempPathA would have needed. With 0 as its
    // number, GetTempFileNameA picks a unique name and also creates the file.
    if (len == 0 || len > sizeof dir || ::GetTempFileNameA(dir, "flt", 0, name) == 0)
        throw std::runtime_error("no temporary file name");
    const int fd = ::_open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT);
    // The file already exists but has no descriptor to delete it on close, so it is removed by
    // name.
    if (fd < 0) {
        ::DeleteFileA(name);
        throw std::runtime_error("temporary file not opened");
    }
    memory_file_refill(fd, data);
    return fd;
}

void memory_file_refill(int fd, std::string_view data) {
    if (::_chsize(fd, 0) != 0 || ::_lseeki64(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("temporary file not emptied");
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t left = data.size() - done;
        // _write returns its count as an int, so one call is held to 1 GiB and larger data takes
        // several rounds.
        const unsigned ask = left > (1u << 30) ? 1u << 30 : static_cast<unsigned>(left);
        const int w = ::_write(fd, data.data() + done, ask);
        if (w <= 0) throw std::runtime_error("write to temporary file failed");
        done += static_cast<std::size_t>(w);
    }
    if (::_lseeki64(fd, 0, SEEK_SET) != 0) throw std::runtime_error("seek failed");
}

std::string memory_file_contents(int fd) {
    // Remembered because _read moves the offset; it is put back after the contents are read.
    const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
    const __int64 size = ::_lseeki64(fd, 0, SEEK_END);
    if (at < 0 || size < 0 || ::_lseeki64(fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("seek failed");
    std::string s(static_cast<std::size_t>(size), '\0');
    for (std::size_t done = 0; done < s.size();) {
        const std::size_t left = s.size() - done;
        const unsigned ask = left > (1u << 30) ? 1u << 30 : static_cast<unsigned>(left);
        const int r = ::_read(fd, s.data() + done, ask);
        if (r <= 0) throw std::runtime_error("read of temporary file failed");
        done += static_cast<std::size_t>(r);
    }
    if (::_lseeki64(fd, at, SEEK_SET) != at) throw std::runtime_error("seek failed");
    return s;
}

pipe_ends open_pipe() {
    int fds[2];
    if (::_pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("pipe failed");
    // The system error code for reading the write end, where the POSIX version gives an errno
    // value.
    return {fds[0], fds[1], ERROR_ACCESS_DENIED};
}
