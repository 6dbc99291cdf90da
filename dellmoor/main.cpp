#include "dellmoor.h"

#include "filter_main.h"

#include <unistd.h>

namespace {

// The texts of --help and of usage errors, the banner, the CR rule, the loop
// and the texts of its reports.
constexpr filter_program DELLMOOR = {
    {"dellmoor", "Turn kana escapes back into half-width katakana bytes", "in.esc", "out.txt",
     "It undoes pennick: after pennick < a.txt > in.esc, out.txt is a.txt again,\n"
     "with CR LF line ends and no Ctrl-Z at the end, if pennick reported nothing."},
    {},
    {},
    DELLMOOR_RULE,
    dellmoor_filter_bulk,
    &DELLMOOR_REPORTS};

} // namespace

int main(int argc, char** argv) {
    return filter_main(DELLMOOR, argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
