#include "pennick.h"

#include "command_line.h"
#include "platform.h"

#include <unistd.h>

namespace {

constexpr program_info INFO = {
    "pennick", "Replace half-width katakana in Shift_JIS text with kana escapes", "in.txt",
    "out.esc", "dellmoor turns it back: dellmoor < out.esc > back.txt gives in.txt again."};

in_stream in;
out_stream out;

} // namespace

int main(int argc, char** argv) {
    sys_start();
    if (const int status = command_line(INFO, argc, argv); status != RUN_FILTER) return status;
    in_open(in, STDIN_FILENO, cr_rule::before_lf);
    out_open(out, STDOUT_FILENO, "pennick");
    if (refuse_same_file(in, out)) return 1;
    return filter_exit(in, out, pennick_filter_bulk(in, out));
}
