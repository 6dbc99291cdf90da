#include "diagnostics.h"

#include "platform.h"

void write_stderr(const unsigned char* p, std::size_t n) {
    int err = 0;
    (void)sys_write_all(2, p, n, err); // on failure nowhere is left to report to
}

// A diagnostic line ends in LF alone, as it does for every other program
// that writes to the same log or terminal.
void report_message(const char* prog, const char* what, const char* reason) {
    unsigned char msg[512];
    std::size_t n = 0;
    auto add = [&](const char* s) {
        for (; *s != '\0' && n < sizeof msg - 1; ++s)
            msg[n++] = static_cast<unsigned char>(*s);
    };
    add(prog);
    add(": ");
    add(what);
    if (reason != nullptr) {
        add(": ");
        add(reason);
    }
    msg[n++] = '\n';
    write_stderr(msg, n);
}

void report_error(const char* prog, const char* what, int err) {
    report_message(prog, what, sys_error_text(err));
}
