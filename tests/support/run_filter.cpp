// In-process runs of a filter loop, on memory files; the same on every
// system.
#include "memory_file.h"
#include "run_program.h"

#include <memory>
#include <unistd.h>

filter_result run_filter(filter_fn filter, std::string_view input, cr_rule rule,
                         std::size_t block) {
    const int in_fd = memory_file(input);
    const int out_fd = memory_file();
    auto in = std::make_unique<in_stream>();
    auto out = std::make_unique<out_stream>();
    in_open(*in, in_fd, rule, block);
    out_open(*out, out_fd, "test");
    filter_result r;
    r.status = filter(*in, *out);
    out->flush();
    r.out = memory_file_contents(out_fd);
    ::close(in_fd);
    ::close(out_fd);
    return r;
}
