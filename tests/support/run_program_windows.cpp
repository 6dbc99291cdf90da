// On Windows the tests run in this process only: a test that starts a
// program or a shell command fails here, and its file belongs in
// WINDOWS_LEFT_OUT of tests/CMakeLists.txt. The programs themselves are
// checked under Wine against the Linux build by scripts/windows.sh.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void not_here(const char* what) {
    ADD_FAILURE() << what
                  << " needs a POSIX process; on Windows this test file belongs in "
                     "WINDOWS_LEFT_OUT (tests/CMakeLists.txt)";
}

} // namespace

program_launch::program_launch() = default;
program_launch::~program_launch() = default;

void program_launch::exec(const char*, std::span<const char* const>) const {
    std::abort();
}

void program_launch::check() const {}

run_result run_with_args(const char* exe, const std::vector<const char*>&, input_kind,
                         std::string_view, std::size_t) {
    not_here(exe);
    return {};
}

run_result run_program(const char* exe, std::string_view, const run_options&) {
    not_here(exe);
    return {};
}

void check_program_cases(const char* exe, std::span<const program_case>, std::string_view) {
    not_here(exe);
}

std::string shell_filter(const std::string& command, std::string_view) {
    not_here(command.c_str());
    return {};
}
