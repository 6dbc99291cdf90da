// Diagnostics on standard error: one line each, "prog: what: reason".
#ifndef DIAGNOSTICS_H
#define DIAGNOSTICS_H

#include <cstddef>

// The n bytes at p to standard error, as far as they go: a failure there
// leaves nowhere to report it.
void write_stderr(const unsigned char* p, std::size_t n);

// "prog: what" and ": reason" if reason is not null, and an LF, as one
// line of standard error.
void report_message(const char* prog, const char* what, const char* reason);

// "prog: what: reason" and an LF on standard error, the reason being the
// system's text for the error number err.
void report_error(const char* prog, const char* what, int err);

#endif
