// The reader and writer threads in this process, on inputs of a few
// hundred KB with reads small enough that the rings go round many times:
// every program gives the bytes, status and reports of its single loop;
// a run that stops early leaves the file where the loop alone does; the
// plan gives threads where they help. A build without threads runs the
// same cases inline (the threads never start).
#include "brisel.h"
#include "dellmoor.h"
#include "pennick.h"
#include "quendal.h"
#include "varnhold.h"

#include "filter_main.h"
#include "memory_file.h"
#include "run_program.h"
#include "sample_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct program_loops {
    const char* name;
    filter_fn plain, bulk;
    cr_rule rule;
};

const program_loops PROGRAMS[] = {
    {"brisel", brisel_filter, brisel_filter_bulk, cr_rule::before_lf},
    {"quendal", quendal_filter, quendal_filter_bulk, cr_rule::before_lf},
    {"varnhold", varnhold_filter, varnhold_filter_bulk, cr_rule::every},
    {"pennick", pennick_filter, pennick_filter_bulk, cr_rule::before_lf},
    {"dellmoor", dellmoor_filter, dellmoor_filter_bulk, cr_rule::before_lf},
};

// The reports that a bulk loop found, in words that a difference shows in.
std::string counts_of(const input_report& r) {
    std::string t = "lfs " + std::to_string(r.lfs);
    for (const code_count& c : r.kinds)
        t += ", " + std::to_string(c.count) + " at " + std::to_string(c.first_offset) +
             (c.placed ? "" : " (no place)");
    return t;
}

// Input of every kind each program meets: Shift_JIS text with kana and
// invalid pairs, brisel's output of it (shift codes), pennick's (escapes),
// and escapes with a bad one in the middle, where dellmoor stops.
std::vector<std::string> inputs() {
    const std::string text = crlf(random_kanji_text(300000, 7, true)) + "\x81\x7F\x88\r";
    std::vector<std::string> v{text};
    v.push_back(run_filter(brisel_filter, text, cr_rule::before_lf).out);
    v.push_back(run_filter(pennick_filter, text, cr_rule::before_lf).out);
    v.push_back(v.back().substr(0, 150000) + "\\xZZ" + v.back().substr(150000));
    return v;
}

TEST(IoThreads, SameAsTheSingleLoop) {
    const std::vector<std::string> cases = inputs();
    for (const program_loops& p : PROGRAMS) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const filter_result want = run_filter(p.plain, cases[i], p.rule);
            const filter_result loop = run_filter(p.bulk, cases[i], p.rule);
            EXPECT_TRUE(loop.out == want.out) << p.name << ", input " << i;
            for (const filter_fn f : {p.plain, p.bulk}) {
                for (const std::size_t block :
                     {std::size_t{1000}, std::size_t{4096}, STREAM_BLOCK}) {
                    SCOPED_TRACE(std::string(p.name) + (f == p.plain ? " plain" : " bulk") +
                                 ", input " + std::to_string(i) + ", reads of " +
                                 std::to_string(block));
                    const filter_result got = run_filter(f, cases[i], p.rule, {block, true});
                    EXPECT_EQ(got.status, want.status);
                    EXPECT_TRUE(got.out == want.out) << "the output differs";
                    if (f == p.bulk) {
                        EXPECT_EQ(counts_of(got.report), counts_of(loop.report));
                    }
                }
            }
        }
    }
}

// dellmoor stops at a bad escape while the reader is blocks ahead: the
// reader has ended when the stream closes, and the file's offset is back
// where the single loop leaves it.
TEST(IoThreads, EarlyStopPutsTheFileOffsetBack) {
    const std::string input = inputs().back();
    off_t offsets[2] = {-1, -1};
    for (const bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "threads" : "single loop");
        const int in_fd = memory_file(input);
        const int out_fd = memory_file();
        auto in = std::make_unique<in_stream>();
        auto out = std::make_unique<out_stream>();
        in_open(*in, in_fd, cr_rule::before_lf, 4096);
        out_open(*out, out_fd, "test");
        if (threads) start_threads(*in, *out, thread_plan{true, 0});
        EXPECT_EQ(in->ring.threaded, threads && IO_THREADS);
        EXPECT_EQ(dellmoor_filter_bulk(*in, *out), DELLMOOR_SYNTAX_ERROR);
        in_close(*in);
        out->flush();
        EXPECT_FALSE(in->ring.threaded);
        offsets[threads] = ::lseek(in_fd, 0, SEEK_CUR);
        ::close(in_fd);
        ::close(out_fd);
    }
    EXPECT_EQ(offsets[1], offsets[0]);
    EXPECT_LT(offsets[0], static_cast<off_t>(input.size()));
}

// A writer that takes over once the loop has written some blocks itself,
// as on a pipe: each block once, in order.
TEST(IoThreads, WriterTakesOverMidway) {
    const std::string text = random_kanji_text(400000, 3, true);
    const filter_result want = run_filter(pennick_filter, text, cr_rule::before_lf);
    for (const std::uint32_t after : {1u, 3u, 100u}) {
        SCOPED_TRACE("after " + std::to_string(after) + " blocks");
        const int in_fd = memory_file(text);
        const int out_fd = memory_file();
        auto in = std::make_unique<in_stream>();
        auto out = std::make_unique<out_stream>();
        in_open(*in, in_fd, cr_rule::before_lf, 4096);
        out_open(*out, out_fd, "test");
        start_threads(*in, *out, thread_plan{false, after});
        EXPECT_EQ(pennick_filter_bulk(*in, *out), 0);
        EXPECT_EQ(out->ring.threaded, IO_THREADS && after < 100) << "the writer runs";
        in_close(*in);
        out->flush();
        EXPECT_TRUE(memory_file_contents(out_fd) == want.out);
        ::close(in_fd);
        ::close(out_fd);
    }
}

TEST(IoThreads, PlanGivesThreadsWhereTheyHelp) {
    using k = stream_kind;
    constexpr std::uint64_t from = 1000;
    constexpr std::uint32_t pipe_blocks =
        static_cast<std::uint32_t>((from + STREAM_BLOCK - 1) / STREAM_BLOCK);
    const struct {
        k in;
        std::uint64_t left;
        k out;
        unsigned processors;
        bool reader;
        std::uint32_t writer_after;
    } cases[] = {
        {k::file, from, k::file, 2, true, 0},
        {k::file, from, k::pipe, 8, true, 0},
        {k::file, from - 1, k::file, 8, false, RING_NEVER},
        {k::file, from, k::file, 1, false, RING_NEVER},
        {k::file, from, k::terminal, 8, false, RING_NEVER},
        {k::pipe, 0, k::file, 8, false, pipe_blocks},
        {k::pipe, 0, k::pipe, 8, false, pipe_blocks},
        {k::pipe, 0, k::file, 1, false, RING_NEVER},
        {k::terminal, 0, k::file, 8, false, RING_NEVER},
        {k::pipe, 0, k::terminal, 8, false, RING_NEVER},
    };
    for (const auto& c : cases) {
        const thread_plan plan = plan_threads(c.in, c.left, c.out, c.processors, from);
        SCOPED_TRACE(std::to_string(static_cast<int>(c.in)) + " " + std::to_string(c.left) + " " +
                     std::to_string(static_cast<int>(c.out)) + " " + std::to_string(c.processors));
        EXPECT_EQ(plan.reader, IO_THREADS && c.reader);
        EXPECT_EQ(plan.writer_after, IO_THREADS ? c.writer_after : RING_NEVER);
    }
}

} // namespace
