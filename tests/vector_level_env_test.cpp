// The environment variable that picks the vector level of a run, on whole
// programs: each level this processor runs gives the same bytes as the
// level chosen by itself, and --version names it; a level that does not
// exist, or that this processor or build does not run, is refused on
// standard error with status 2 before anything is read, before --help and
// --version too.
#include "byte_vectors.h"
#include "command_line.h"
#include "run_program.h"
#include "sample_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct program {
    const char* name;
    const char* exe;
};

const program PROGRAMS[] = {{"brisel", BRISEL_EXE},
                            {"quendal", QUENDAL_EXE},
                            {"varnhold", VARNHOLD_EXE},
                            {"pennick", PENNICK_EXE},
                            {"dellmoor", DELLMOOR_EXE}};

// Sets the variable for the programs this test starts, and unsets it after.
struct level_variable {
    explicit level_variable(const char* value) { ::setenv(VECTOR_LEVEL_VARIABLE, value, 1); }
    ~level_variable() { ::unsetenv(VECTOR_LEVEL_VARIABLE); }
    level_variable(const level_variable&) = delete;
    level_variable& operator=(const level_variable&) = delete;
};

const std::string WAITING = "bytes the program must not read\n";

// The widest level the program itself runs, as --version names it with
// the variable unset: the test's own under valgrind, whose processor has
// no AVX-512.
vector_level widest_of(const program& p) {
    ::unsetenv(VECTOR_LEVEL_VARIABLE);
    const run_result v = run_with_args(p.exe, {"--version"}, input_kind::open_pipe, WAITING);
    const std::string::size_type at = v.out.find("vector level: ");
    vector_level level = vector_level::scalar;
    if (at == std::string::npos ||
        !vector_level_named(v.out.substr(at + 14, v.out.size() - at - 15).c_str(), level))
        ADD_FAILURE() << p.name << " --version names no level: " << v.out;
    return level;
}

bool under_valgrind() {
    const char* v = std::getenv("FILTER_TEST_VALGRIND");
    return v != nullptr && std::string(v) == "1";
}

std::string version_text(const program& p, const char* level) {
    return std::string(p.name) + " (sjis-filters) " FILTERS_VERSION "\nvector level: " + level +
           "\n";
}

TEST(VectorLevelVariable, EachSupportedLevelGivesTheSameBytes) {
    ::unsetenv(VECTOR_LEVEL_VARIABLE);
    // Long enough for the windows of every level, with every kind of byte
    // the programs treat apart.
    std::string input = random_kanji_text(300000, 7, true);
    for (int i = 0; i < 2000; ++i)
        input += "\x0E\x34\x41\x3B\x7A\x0F \"A\" \\xB1\\xb2\r\n"; // shift codes, escapes
    input += "\\xZZ"; // dellmoor's syntax error at the end
    for (const program& p : PROGRAMS) {
        const vector_level widest = widest_of(p);
        const run_result chosen = run_program(p.exe, input);
        for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l) {
            const auto level = static_cast<vector_level>(l);
            const char* name = vector_level_name(level);
            SCOPED_TRACE(std::string(p.name) + " at " + name);
            const level_variable set(name);
            const run_result v =
                run_with_args(p.exe, {"--version"}, input_kind::open_pipe, WAITING);
            if (level > widest) {
                EXPECT_EQ(v.status, 2);
                EXPECT_EQ(v.out, "");
                EXPECT_TRUE(v.err.starts_with(std::string(p.name) + ": " + VECTOR_LEVEL_VARIABLE +
                                              " '" + name +
                                              "': not supported by this processor or build; "
                                              "supported: scalar"))
                    << v.err;
                for (const std::vector<const char*>& args :
                     {std::vector<const char*>{}, std::vector<const char*>{"--help"}}) {
                    const run_result r = run_with_args(p.exe, args, input_kind::open_pipe, WAITING);
                    EXPECT_EQ(r.status, 2) << args.size();
                    EXPECT_EQ(r.out, "") << args.size();
                    EXPECT_EQ(r.err, v.err) << args.size();
                    EXPECT_EQ(r.left_in_pipe, WAITING) << args.size();
                }
                continue;
            }
            EXPECT_EQ(v.status, 0);
            EXPECT_EQ(v.out, version_text(p, name));
            const run_result r = run_program(p.exe, input);
            EXPECT_EQ(r.status, chosen.status);
            EXPECT_TRUE(r.out == chosen.out) << "the output differs";
            EXPECT_EQ(r.err, chosen.err);
        }
    }
}

// The levels of this processor's architecture, as a refusal lists them.
#if defined(__aarch64__)
const char* const ALL_LEVELS = "scalar neon";
#else
const char* const ALL_LEVELS = "scalar sse2 avx2 avx512";
#endif

TEST(VectorLevelVariable, UnknownLevelsAreRefused) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {
        {"avx1024", "avx1024"}, {"AVX2", "AVX2"}, // the names are lower case
        {"avx2 ", "avx2 "},                       // no blank is taken off
        {"sse2\n", "sse2?"},    {"none", "none"},
    };
    for (const program& p : PROGRAMS) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + " '" + c.shown + "'");
            const level_variable set(c.value);
            const std::string message = std::string(p.name) + ": " + VECTOR_LEVEL_VARIABLE + " '" +
                                        c.shown +
                                        "': no such vector level; the levels: " + ALL_LEVELS + "\n";
            // --help too: the level is refused before any text is shown.
            for (const char* arg : {"", "--version", "--help"}) {
                std::vector<const char*> args;
                if (*arg != '\0') args.push_back(arg);
                const run_result r = run_with_args(p.exe, args, input_kind::open_pipe, WAITING);
                EXPECT_EQ(r.status, 2) << arg;
                EXPECT_EQ(r.out, "") << arg;
                EXPECT_EQ(r.err, message) << arg;
                EXPECT_EQ(r.left_in_pipe, WAITING) << arg;
            }
        }
    }
}

// Unset or empty: the widest level this processor runs.
TEST(VectorLevelVariable, EmptyIsTheWidest) {
    for (const program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        vector_level widest = vector_level::scalar;
        for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l)
            if (vector_level_supported(static_cast<vector_level>(l)))
                widest = static_cast<vector_level>(l);
        if (under_valgrind()) widest = widest_of(p); // valgrind's processor is narrower
        const level_variable set("");
        const run_result v = run_with_args(p.exe, {"--version"}, input_kind::open_pipe, WAITING);
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, version_text(p, vector_level_name(widest)));
    }
}

} // namespace
