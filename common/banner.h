// The usage banner that some filters write to standard error before they
// read anything.
#ifndef BANNER_H
#define BANNER_H

#include <span>

// True when standard error is a terminal and the character set of the
// user's locale (LC_ALL, LC_CTYPE, LANG) is UTF-8. A locale that is named
// but not installed on this system counts by its name (ja_JP.UTF-8).
bool stderr_shows_utf8();

// Writes the same banner in one of two codes: the UTF-8 strings when
// stderr_shows_utf8(), the Shift_JIS strings otherwise (a file, a pipe, or
// a terminal in another locale gets the Shift_JIS bytes unchanged). Either
// way it is one write, and each LF goes out as CR LF. A Windows console is
// handed the UTF-8 strings as text (UTF-16), which it shows in any code
// page. A failure there changes nothing.
void write_banner(std::span<const char* const> sjis, std::span<const char8_t* const> utf8);

#endif
