#include "banner.h"

#include "diagnostics.h"
#include "platform.h"

#include <cstddef>

namespace {

// The strings joined, LF as CR LF, and written to standard error in one
// write, so that the banners of programs sharing a terminal do not mix.
// Only a banner longer than the buffer would take more writes.
template <class Char> void write_joined(std::span<const Char* const> strings) {
    unsigned char text[4096];
    std::size_t n = 0;
    for (const Char* s : strings) {
        for (; *s != 0; ++s) {
            if (n + 2 > sizeof text) {
                write_stderr(text, n);
                n = 0;
            }
            if (*s == '\n') text[n++] = '\r';
            text[n++] = static_cast<unsigned char>(*s);
        }
    }
    write_stderr(text, n);
}

// The UTF-8 strings joined and handed as text, in one write, to standard
// error when it is a terminal that takes text as characters (a Windows
// console, which then shows them whatever its code page); false, with
// nothing written, when it is not. Only a banner longer than the buffer
// would take more writes, each ending before a character.
bool write_terminal_joined(std::span<const char8_t* const> strings) {
    char8_t text[4096];
    std::size_t n = 0;
    bool first = true;
    for (const char8_t* s : strings) {
        for (; *s != 0; ++s) {
            if (n + 4 > sizeof text && (*s & 0xC0) != 0x80) {
                if (!sys_write_terminal_text(2, text, n) && first) return false;
                first = false;
                n = 0;
            }
            text[n++] = *s;
        }
    }
    return sys_write_terminal_text(2, text, n) || !first;
}

} // namespace

bool stderr_shows_utf8() {
    return sys_terminal_shows_utf8(2);
}

void write_banner(std::span<const char* const> sjis, std::span<const char8_t* const> utf8) {
    if (write_terminal_joined(utf8)) return;
    if (stderr_shows_utf8())
        write_joined(utf8);
    else
        write_joined(sjis);
}
