#include "same_file.h"

#include "diagnostics.h"
#include "filter_stream.h"
#include "platform.h"

#include <cstdint>

bool refuse_same_file(const in_stream& in, const out_stream& out) {
    if (!sys_same_file(in.fd, out.fd)) return false;
    // After prog < f > f the shell has emptied f before the program ran.
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    const bool empty = sys_file_position(in.fd, at, size) && size == 0;
    report_message(out.prog,
                   empty ? "input file is output file (now empty: a > before its name empties the "
                           "file before the program starts)"
                         : "input file is output file",
                   nullptr);
    return true;
}
