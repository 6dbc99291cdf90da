// The stream layer's system calls on Windows. The streams read and write
// the handles under the C runtime's descriptors with ReadFile and
// WriteFile, so no byte is translated on the way and an error is the
// system's own error code (GetLastError), which FormatMessage puts into
// words.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// The handle under a descriptor; INVALID_HANDLE_VALUE when there is none.
HANDLE handle_of(int fd) {
    const intptr_t h = ::_get_osfhandle(fd);
    // -2: a standard descriptor of a process started without that handle.
    if (h == -1 || h == -2 || h == 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(h);
}

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// Largest count handed to one WriteFile. A console is given less at a
// time: older consoles fail a single write of more than some tens of
// kilobytes.
constexpr DWORD MAX_WRITE = DWORD{1} << 30;
constexpr DWORD MAX_CONSOLE_WRITE = 16384;

} // namespace

void sys_start() {
    // The filters do their own text mode; the C runtime's must not add to it.
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

long sys_read(int fd, unsigned char* buf, std::size_t n, int& err) {
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        err = ERROR_INVALID_HANDLE;
        return -1;
    }
    const DWORD ask = n > MAX_WRITE ? MAX_WRITE : static_cast<DWORD>(n);
    DWORD got = 0;
    if (::ReadFile(h, buf, ask, &got, nullptr)) return static_cast<long>(got);
    const DWORD e = ::GetLastError();
    // The writer of a pipe has closed its end: that is the end of the input.
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;
    err = static_cast<int>(e);
    return -1;
}

bool sys_write_all(int fd, const unsigned char* p, std::size_t n, int& err) {
    if (n == 0) return true;
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        err = ERROR_INVALID_HANDLE;
        return false;
    }
    const DWORD most = is_console(h) ? MAX_CONSOLE_WRITE : MAX_WRITE;
    while (n > 0) {
        const DWORD ask = n > most ? most : static_cast<DWORD>(n);
        DWORD put = 0;
        if (!::WriteFile(h, p, ask, &put, nullptr)) {
            // A pipe whose reader has gone gives ERROR_NO_DATA (or
            // ERROR_BROKEN_PIPE): a write error like any other, since
            // Windows has no signal that would end the process instead.
            err = static_cast<int>(::GetLastError());
            return false;
        }
        if (put == 0) {
            // Nothing taken and no reason given: trying again could go on
            // for ever.
            err = ERROR_WRITE_FAULT;
            return false;
        }
        p += put;
        n -= put;
    }
    return true;
}

bool sys_is_terminal(int fd) {
    return is_console(handle_of(fd));
}

bool sys_close(int fd, int& err) {
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        err = ERROR_INVALID_HANDLE;
        return false;
    }
    if (::GetFileType(h) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
        err = static_cast<int>(::GetLastError());
        return false;
    }
    // _close closes the handle with CloseHandle, whose error stays the
    // thread's last error.
    ::SetLastError(NO_ERROR);
    if (::_close(fd) == 0) return true;
    const DWORD e = ::GetLastError();
    err = static_cast<int>(e != NO_ERROR ? e : ERROR_INVALID_HANDLE);
    return false;
}

const char* sys_error_text(int err) {
    // The message in the user's language, on one line, in the code that
    // standard error shows: the console's output code page, or the ANSI
    // code page when it goes to a file or a pipe.
    static char text[512];
    wchar_t wide[256];
    DWORD len = ::FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, static_cast<DWORD>(err), 0, wide, sizeof wide / sizeof wide[0], nullptr);
    while (len > 0 && (wide[len - 1] == L' ' || wide[len - 1] == L'\r' || wide[len - 1] == L'\n'))
        --len;
    if (len == 0) {
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(err));
        return text;
    }
    const HANDLE h = handle_of(2);
    const UINT cp = is_console(h) ? ::GetConsoleOutputCP() : ::GetACP();
    const int n = ::WideCharToMultiByte(cp, 0, wide, static_cast<int>(len), text,
                                        static_cast<int>(sizeof text - 1), nullptr, nullptr);
    if (n <= 0) {
        std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(err));
        return text;
    }
    text[n] = '\0';
    return text;
}

bool sys_terminal_shows_utf8(int fd) {
    return is_console(handle_of(fd)) && ::GetConsoleOutputCP() == CP_UTF8;
}

// cmd.exe and the shells of Git for Windows and MSYS2 all know &&.
const converter_words& sys_converter_words() {
    static constexpr converter_words windows{" (it comes with Git for Windows and MSYS2)", " && "};
    return windows;
}

const usage_conventions& sys_usage_conventions() {
    // Ctrl-Z then Enter ends console input; the manual pages come as HTML
    // in the doc folder of the zip; cmd.exe quotes with double quotes; /?
    // asks a Windows program for its help.
    static constexpr usage_conventions windows{
        "Ctrl-Z and Enter on a line of their own", "doc\\", ".html", '"', true, false};
    return windows;
}

bool sys_write_terminal_text(int fd, const char8_t* text, std::size_t n) {
    const HANDLE h = handle_of(fd);
    if (!is_console(h)) return false;
    // Converted a line, or a piece of a long line that ends before a
    // character's first byte, at a time (UTF-16 takes no more units than
    // UTF-8 takes bytes), LF as CR LF like every line end of the streams,
    // and written in one call unless it is longer than the buffer.
    constexpr std::size_t PIECE = 256;
    wchar_t wide[4096];
    std::size_t len = 0;
    // A text that cannot be shown changes nothing else.
    auto flush = [&] {
        DWORD put = 0;
        if (len > 0) (void)::WriteConsoleW(h, wide, static_cast<DWORD>(len), &put, nullptr);
        len = 0;
    };
    while (n > 0) {
        std::size_t take = 0;
        while (take < n && take < PIECE && text[take] != u8'\n')
            ++take;
        const bool line_end = take < n && text[take] == u8'\n';
        if (!line_end && take < n) {
            std::size_t t = take;
            while (t > 0 && (text[t] & 0xC0) == 0x80)
                --t;
            if (t > 0) take = t;
        }
        if (len + take + 2 > sizeof wide / sizeof wide[0]) flush();
        if (take > 0) {
            const int w =
                ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text),
                                      static_cast<int>(take), wide + len, static_cast<int>(take));
            if (w > 0) len += static_cast<std::size_t>(w);
        }
        if (line_end) {
            wide[len++] = L'\r';
            wide[len++] = L'\n';
            ++take;
        }
        text += take;
        n -= take;
    }
    flush();
    return true;
}

void sys_grow_pipe(int, std::size_t) {
    // A Windows pipe keeps the buffer size it was created with.
}

// The file queries are those of GetFileInformationByHandleEx: Wine's
// GetFileInformationByHandle fails on the handles it makes for the
// standard descriptors it is started with.
bool sys_is_regular_file(int fd) {
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) return false;
    FILE_STANDARD_INFO info;
    return ::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) != 0 &&
           !info.Directory;
}

bool sys_same_terminal(int a, int b) {
    return sys_is_terminal(a) && sys_is_terminal(b);
}

bool sys_same_file(int a, int b) {
    if (!sys_is_regular_file(a) || !sys_is_regular_file(b)) return false;
    FILE_ID_INFO ia, ib;
    return ::GetFileInformationByHandleEx(handle_of(a), FileIdInfo, &ia, sizeof ia) != 0 &&
           ::GetFileInformationByHandleEx(handle_of(b), FileIdInfo, &ib, sizeof ib) != 0 &&
           ia.VolumeSerialNumber == ib.VolumeSerialNumber &&
           std::memcmp(&ia.FileId, &ib.FileId, sizeof ia.FileId) == 0;
}

bool sys_file_position(int fd, std::uint64_t& offset, std::uint64_t& size) {
    if (!sys_is_regular_file(fd)) return false;
    const HANDLE h = handle_of(fd);
    LARGE_INTEGER len;
    LARGE_INTEGER now;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (!::GetFileSizeEx(h, &len) || !::SetFilePointerEx(h, zero, &now, FILE_CURRENT) ||
        len.QuadPart < 0 || now.QuadPart < 0)
        return false;
    offset = static_cast<std::uint64_t>(now.QuadPart);
    size = static_cast<std::uint64_t>(len.QuadPart);
    return true;
}

bool sys_set_file_offset(int fd, std::uint64_t at) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    return sys_is_regular_file(fd) && ::SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN);
}

std::size_t sys_read_at(int fd, unsigned char* buf, std::size_t n, std::uint64_t at) {
    // A read at an offset moves a Windows file's pointer (a handle opened
    // for synchronous use has no positioned read that leaves it), so the
    // pointer is put back afterwards.
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_DISK) return 0;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER was;
    if (!::SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return 0;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD ask = n > MAX_WRITE ? MAX_WRITE : static_cast<DWORD>(n);
    DWORD got = 0;
    const bool ok = ::ReadFile(h, buf, ask, &got, &where) != 0;
    ::SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
    return ok ? got : 0;
}

// The build for Windows has no threads of its own for the reads and
// writes (block_ring.h): with them (CreateThread, the same ring as on
// POSIX) a run of 90 MB file to file under Wine took 1.08-1.12 times as
// long, with twice the processor time.
unsigned sys_processors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    unsigned n = 0;
    for (; process != 0; process &= process - 1)
        ++n;
    return n;
}
