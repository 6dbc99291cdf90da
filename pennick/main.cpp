#include "pennick.h"

#include "filter_main.h"

#include <unistd.h>

namespace {

// The texts of --help and of usage errors, the banner, the CR rule, the loop
// and the texts of its reports.
constexpr filter_program PENNICK = {
    {"pennick", "Replace half-width katakana in Shift_JIS text with kana escapes", "in.txt",
     "out.esc",
     "dellmoor turns it back: dellmoor < out.esc > back.txt gives in.txt again,\n"
     "with CR LF line ends and no Ctrl-Z at the end, unless something is reported."},
    {},
    {},
    PENNICK_RULE,
    pennick_filter_bulk,
    &PENNICK_REPORTS};

} // namespace

int main(int argc, char** argv) {
    return filter_main(PENNICK, argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
