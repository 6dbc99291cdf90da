/*
 * Provides in-memory files through memfd, and a pipe whose write end serves as an unreadable
 * descriptor.
 */
#include "memory_file.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

int memory_file(std::string_view data) {
    const int fd = ::memfd_create("test-file", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    memory_file_refill(fd, data);
    return fd;
}

void memory_file_refill(int fd, std::string_view data) {
    // Emptying first matters when the new data is shorter, as the old tail would otherwise remain.
    if (::ftruncate(fd, 0) != 0) throw std::runtime_error("ftruncate of memfd failed");
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t w =
            ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        // A short write is normal and the loop goes on from there; zero would loop forever, so it
        // counts as failure.
        if (w <= 0) throw std::runtime_error("write to memfd failed");
        done += static_cast<std::size_t>(w);
    }
    // Neither ftruncate nor pwrite moves the offset, so a file already read needs this.
    if (::lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("lseek of memfd failed");
}

std::string memory_file_contents(int fd) {
    // Leaves the offset at the end; a later reader needs a refill or a seek.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) throw std::runtime_error("lseek of memfd failed");
    std::string s(static_cast<std::size_t>(size), '\0');
    if (size > 0 && ::pread(fd, s.data(), s.size(), 0) != size)
        throw std::runtime_error("read of memfd failed");
    return s;
}

pipe_ends open_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return {fds[0], fds[1], EBADF};
}
