#include "command_line.h"

#include "byte_vectors.h"
#include "diagnostics.h"
#include "filter_stream.h"
#include "platform.h"

#include <cstddef>
#include <cstring>

#ifndef FILTERS_VERSION
#error "FILTERS_VERSION is defined by the build (common/CMakeLists.txt)"
#endif

namespace {

constexpr const char* PACKAGE_NAME = "sjis-filters";

// Longest part of an argument that a message shows.
constexpr std::size_t SHOWN_MAX = 200;

// A text built in a fixed buffer; what does not fit is cut off.
struct text {
    char buf[2048];
    std::size_t len = 0;

    void add(const char* s) {
        for (; *s != '\0' && len < sizeof buf; ++s)
            buf[len++] = *s;
    }
    void add(char c) {
        if (len < sizeof buf) buf[len++] = c;
    }
};

bool write_all(int fd, const text& t, int& err) {
    return sys_write_all(fd, reinterpret_cast<const unsigned char*>(t.buf), t.len, err);
}

// The text to standard output; status 0, or 1 with a report when the
// write fails.
int show(const program_info& info, const text& t) {
    int err = 0;
    if (write_all(1, t, err)) return 0;
    report_error(info.name, "write error", err);
    return 1;
}

int show_help(const program_info& info, bool has_banner) {
    text t;
    t.add("Usage: ");
    t.add(info.name);
    t.add(" [-q] [--strict] < ");
    t.add(info.input);
    t.add(" > ");
    t.add(info.output);
    t.add("\n");
    t.add(info.purpose);
    t.add(".\n\n"
          "It reads standard input to its end and writes standard output; the files\n"
          "are named with the shell's < and >, not as operands. Both are MS-DOS\n"
          "text: CR LF line ends, and a Ctrl-Z (0x1A) ends the input. At a terminal,\n"
          "type ");
    t.add(sys_usage_conventions().end_keys);
    t.add(" to end the input.\n\n");
    t.add(info.round_trip);
    t.add("\n\n");
    t.add(has_banner ? "  -q, --quiet    write no banner (reports of unexpected input stay)\n"
                     : "  -q, --quiet    changes nothing: this program writes no banner\n");
    t.add("      --strict   exit with status 3, not 0, after a report of unexpected\n"
          "                 input (the output is the same)\n"
          "      --help     show this text and exit\n"
          "      --version  show the name and version and exit\n\n"
          "Manual: ");
    t.add(sys_usage_conventions().manual_before);
    t.add(info.name);
    t.add(sys_usage_conventions().manual_after);
    t.add("\n");
    return show(info, t);
}

int show_version(const program_info& info) {
    text t;
    t.add(info.name);
    t.add(" (");
    t.add(PACKAGE_NAME);
    t.add(") ");
    t.add(FILTERS_VERSION);
    t.add("\nvector level: ");
    t.add(vector_level_name(active_vector_level()));
    t.add("\n");
    return show(info, t);
}

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// The argument as a message shows it: control bytes as '?', cut off after
// SHOWN_MAX bytes.
void add_shown(text& t, const char* arg) {
    std::size_t i = 0;
    for (; arg[i] != '\0' && i < SHOWN_MAX; ++i) {
        const auto c = static_cast<unsigned char>(arg[i]);
        t.add(is_control(c) ? '?' : arg[i]);
    }
    if (arg[i] != '\0') t.add("...");
}

bool is_shell_plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_-./+,:@%=", c) != nullptr || c >= 0x80;
}

// The operand as a word of the suggested command: as it stands, or in
// quotes of the shell. False when it cannot be shown whole (empty, too long, or
// with control bytes); then the usage form's own name is used.
bool add_shell_word(text& t, const char* arg) {
    const std::size_t n = std::strlen(arg);
    if (n == 0 || n > SHOWN_MAX) return false;
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(arg[i]);
        if (is_control(c)) return false;
        plain = plain && is_shell_plain(c);
    }
    if (plain) {
        t.add(arg);
        return true;
    }
    const char quote = sys_usage_conventions().quote;
    if (quote == '"') {
        // cmd.exe has no way to quote a double quote inside quotes.
        if (std::strchr(arg, '"') != nullptr) return false;
        t.add('"');
        t.add(arg);
        t.add('"');
        return true;
    }
    t.add('\'');
    for (std::size_t i = 0; i < n; ++i) {
        if (arg[i] == '\'')
            t.add("'\\''");
        else
            t.add(arg[i]);
    }
    t.add('\'');
    return true;
}

enum class misuse {
    operand,        // a file name or any other word
    unknown_option, // -x, --bogus
    not_alone,      // --help or --version with other arguments
};

// What was wrong, and the command to use where there is one, on one line
// of standard error; then a line that points to --help.
int usage_error(const program_info& info, const char* arg, misuse kind) {
    text t;
    t.add(info.name);
    switch (kind) {
    case misuse::not_alone:
        t.add(": ");
        t.add(arg);
        t.add(" takes no other arguments");
        break;
    case misuse::unknown_option:
        t.add(": unknown option '");
        add_shown(t, arg);
        t.add("'");
        break;
    case misuse::operand:
        t.add(": unexpected operand '");
        add_shown(t, arg);
        t.add("'; try: ");
        t.add(info.name);
        t.add(" < ");
        if (std::strcmp(arg, "-") == 0 || !add_shell_word(t, arg)) t.add(info.input);
        t.add(" > ");
        t.add(info.output);
        break;
    }
    t.add("\nTry '");
    t.add(info.name);
    t.add(" --help' for more information.\n");
    // A message that did not fit still ends its line.
    if (t.len == sizeof t.buf) t.buf[t.len - 1] = '\n';
    int err = 0;
    (void)write_all(2, t, err); // nowhere to report a failure
    return 2;
}

// The level the environment asks for, taken for the run; RUN_FILTER, or 2
// after the refusal of a level that is unknown or not supported here.
int take_vector_level(const program_info& info) {
    const vector_level_request r = choose_vector_level();
    if (r.granted()) return RUN_FILTER;
    text t;
    t.add(info.name);
    t.add(": ");
    t.add(VECTOR_LEVEL_VARIABLE);
    t.add(" '");
    add_shown(t, r.asked);
    t.add(r.known ? "': not supported by this processor or build; supported:"
                  : "': no such vector level; the levels:");
    for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l) {
        const auto each = static_cast<vector_level>(l);
        if (r.known && !vector_level_supported(each)) continue;
        t.add(' ');
        t.add(vector_level_name(each));
    }
    t.add('\n');
    int err = 0;
    (void)write_all(2, t, err); // nowhere to report a failure
    return 2;
}

// True when arg is word, or, with any_case, word in other case (word is
// lower case).
bool is_word(const char* arg, const char* word, bool any_case) {
    for (; *word != '\0'; ++arg, ++word) {
        const char c = any_case && *arg >= 'A' && *arg <= 'Z' ? char(*arg - 'A' + 'a') : *arg;
        if (c != *word) return false;
    }
    return *arg == '\0';
}

} // namespace

argument_kind classify_argument(const char* arg, const usage_conventions& conventions) {
    const bool any_case = conventions.options_any_case;
    if (conventions.slash_help && std::strcmp(arg, "/?") == 0) return argument_kind::help;
    if (arg[0] != '-' || arg[1] == '\0') return argument_kind::operand;
    if (std::strcmp(arg, "--") == 0) return argument_kind::end_of_options;
    if (is_word(arg, "-q", any_case) || is_word(arg, "--quiet", any_case))
        return argument_kind::quiet;
    if (is_word(arg, "--strict", any_case)) return argument_kind::strict;
    if (is_word(arg, "--help", any_case)) return argument_kind::help;
    if (is_word(arg, "--version", any_case)) return argument_kind::version;
    return argument_kind::unknown_option;
}

int command_line(const program_info& info, bool has_banner, int argc, const char* const* argv,
                 filter_options& options) {
    options = filter_options{};
    bool options_ended = false; // after "--" every argument is an operand
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const argument_kind kind = classify_argument(arg, sys_usage_conventions());
        if (options_ended || kind == argument_kind::operand)
            return usage_error(info, arg, misuse::operand);
        if (kind == argument_kind::end_of_options) {
            options_ended = true;
        } else if (kind == argument_kind::quiet) {
            options.quiet = true;
        } else if (kind == argument_kind::strict) {
            options.strict = true;
        } else if (kind == argument_kind::help || kind == argument_kind::version) {
            if (argc != 2) return usage_error(info, arg, misuse::not_alone);
            if (const int status = take_vector_level(info); status != RUN_FILTER) return status;
            return kind == argument_kind::help ? show_help(info, has_banner) : show_version(info);
        } else {
            return usage_error(info, arg, misuse::unknown_option);
        }
    }
    return take_vector_level(info);
}
