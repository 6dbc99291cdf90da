// The command line of a filter. A filter reads standard input and writes
// standard output, so it takes no operands. Its options, in any order and
// any number of times: --quiet (-q) leaves out the banner, --strict gives
// the exit status STRICT_STATUS to a run that reported unexpected input;
// "--" ends the options. Alone, --help shows a short usage text and
// --version the version, both on standard output with status 0. Every
// other argument is a usage error: a line on standard error that says what
// was wrong and a line that points to --help, status 2. In none of these
// cases is standard input read or a banner written.
//
// The texts are plain ASCII with LF line ends, written straight to the
// descriptors, not through the text-mode streams.
#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

#include "platform.h"

// What --help and the usage error say about one program.
struct program_info {
    const char* name;       // brisel
    const char* purpose;    // what it does, one line without a full stop
    const char* input;      // the input file of the usage form: in.txt
    const char* output;     // its output file: out.jis
    const char* round_trip; // the command that undoes it, with what it gives; nullptr if none
};

// What the options ask of a run.
struct filter_options {
    bool quiet = false;  // --quiet, -q: no banner
    bool strict = false; // --strict
};

// The exit status under --strict of a run that would have ended with 0 but
// reported unexpected input on standard error. The statuses of failures
// (1, 2, and dellmoor's 255) stay as they are.
inline constexpr int STRICT_STATUS = 3;

// What one argument is, in the ways of a system's users (conventions):
// the options in lower case everywhere, and where the system's users write
// them so, "/?" for --help and the words in capitals too (--HELP, -Q).
enum class argument_kind {
    quiet,          // -q, --quiet
    strict,         // --strict
    help,           // --help
    version,        // --version
    end_of_options, // --
    unknown_option, // any other word that begins with '-' and is not "-"
    operand,        // everything else: a file name, "-", ""
};
argument_kind classify_argument(const char* arg, const usage_conventions& conventions);

// The result of command_line when the filter is to run.
inline constexpr int RUN_FILTER = -1;

// Handles the arguments: RUN_FILTER when the filter is to run, with the
// options in options; otherwise the exit status after --help, --version or
// the usage error. has_banner tells --help whether --quiet changes anything.
// Before a run, --help and --version (which names the level in use) it
// takes the level VECTOR_LEVEL_VARIABLE asks for (choose_vector_level); a
// level that does not exist or that this processor or build does not run
// is refused on standard error with status 2, nothing read.
int command_line(const program_info& info, bool has_banner, int argc, const char* const* argv,
                 filter_options& options);

#endif
