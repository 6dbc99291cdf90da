#include "pennick.h"

#include "platform.h"

#include <unistd.h>

namespace {

in_stream in;
out_stream out;

} // namespace

int main() {
    sys_start();
    in_open(in, STDIN_FILENO, cr_rule::before_lf);
    out_open(out, STDOUT_FILENO, "pennick");
    return filter_exit(in, out, pennick_filter_fast(in, out));
}
