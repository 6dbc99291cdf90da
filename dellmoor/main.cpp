#include "dellmoor.h"

#include "command_line.h"
#include "platform.h"

#include <unistd.h>

namespace {

constexpr program_info INFO = {
    "dellmoor", "Turn kana escapes back into half-width katakana bytes", "in.esc", "out.txt",
    "It undoes pennick: after pennick < a.txt > in.esc, out.txt is a.txt again."};

in_stream in;
out_stream out;

} // namespace

int main(int argc, char** argv) {
    sys_start();
    if (const int status = command_line(INFO, argc, argv); status != RUN_FILTER) return status;
    in_open(in, STDIN_FILENO, cr_rule::before_lf);
    out_open(out, STDOUT_FILENO, "dellmoor");
    if (refuse_same_file(in, out)) return 1;
    return filter_exit(in, out, dellmoor_filter_bulk(in, out));
}
