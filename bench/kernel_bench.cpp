// The cost of each program's conversion loop alone, in memory: nanoseconds
// and cycles per input byte of the bulk loop at each vector level this
// processor runs, and of the plain byte-at-a-time loop, on the texts named.
//
//   kernel_bench --text NAME=FILE [--text NAME=FILE ...] [benchmark flags]
//
// A run is what a test does in-process: the input in a memory file, read
// through the program's in_stream in its blocks (STREAM_BLOCK), the output
// through its out_stream to /dev/null, so no disk and no pipe is timed,
// only the loop and the copy of each block out of the memory file. The
// read_floor row is that copy alone (reads of a block from the memory
// file, written to /dev/null): what the loop cannot do without. The
// process keeps to the processor it starts on, so the stream layer's
// reader and writer threads never start and the loop runs as on a
// machine with one processor.
//
// quendal reads brisel's output and dellmoor pennick's, as in use; each
// text is converted for them first, by the plain loops.
//
// Counters: ns/B is the time of a run over its input bytes; cyc/B the
// processor's cycles over them when the system counts them for this
// process (perf_event_open), and otherwise ns/B times the nominal clock
// (GHz, as the benchmark library finds it), shown as cyc/B@GHz.
#include "brisel.h"
#include "byte_vectors.h"
#include "dellmoor.h"
#include "filter_stream.h"
#include "memory_file.h"
#include "pennick.h"
#include "platform.h"
#include "quendal.h"
#include "varnhold.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/perf_event.h>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using loop_fn = int (*)(in_stream&, out_stream&);

struct program {
    const char* name;
    loop_fn plain;
    loop_fn bulk;
    cr_rule rule;
    loop_fn input_from; // the program whose output it reads, or null for the text itself
};

constexpr program PROGRAMS[] = {
    {"brisel", brisel_filter, brisel_filter_bulk, cr_rule::before_lf, nullptr},
    {"quendal", quendal_filter, quendal_filter_bulk, cr_rule::before_lf, brisel_filter},
    {"varnhold", varnhold_filter, varnhold_filter_bulk, cr_rule::every, nullptr},
    {"pennick", pennick_filter, pennick_filter_bulk, cr_rule::before_lf, nullptr},
    {"dellmoor", dellmoor_filter, dellmoor_filter_bulk, cr_rule::before_lf, pennick_filter},
};

// The streams of a run: large, so made once, as a program's are static.
in_stream* const in_s = new in_stream;
out_stream* const out_s = new out_stream;

// One run of loop on the memory file in_fd, the output to out_fd.
int run_loop(loop_fn loop, int in_fd, int out_fd, cr_rule rule) {
    if (::lseek(in_fd, 0, SEEK_SET) != 0) std::abort();
    in_open(*in_s, in_fd, rule);
    out_open(*out_s, out_fd, "kernel_bench");
    const int status = loop(*in_s, *out_s);
    in_close(*in_s);
    out_s->flush();
    return status;
}

// The output of loop on text, run as above.
std::string converted(loop_fn loop, const std::string& text, cr_rule rule) {
    const int in_fd = memory_file(text);
    const int out_fd = memory_file();
    run_loop(loop, in_fd, out_fd, rule);
    std::string out = memory_file_contents(out_fd);
    ::close(in_fd);
    ::close(out_fd);
    return out;
}

// The processor's cycles in this process, where the system counts them.
struct cycle_counter {
    int fd = -1;
    cycle_counter() {
        perf_event_attr a{};
        a.size = sizeof a;
        a.type = PERF_TYPE_HARDWARE;
        a.config = PERF_COUNT_HW_CPU_CYCLES;
        a.exclude_hv = 1;
        fd = static_cast<int>(::syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
        if (fd < 0) {
            a.exclude_kernel = 1; // allowed to count its own user time only
            fd = static_cast<int>(::syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
        }
    }
    std::uint64_t read() const {
        std::uint64_t n = 0;
        if (fd < 0 || ::read(fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return 0;
        return n;
    }
};
const cycle_counter cycles;

int dev_null() {
    static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// Runs body for each iteration and sets the per-byte counters.
template <class F> void timed(benchmark::State& st, std::size_t bytes, F body) {
    using clock = std::chrono::steady_clock;
    const std::uint64_t c0 = cycles.read();
    const auto t0 = clock::now();
    for (auto _ : st)
        body();
    const double ns = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - t0).count());
    const std::uint64_t c1 = cycles.read();
    const double total = static_cast<double>(bytes) * static_cast<double>(st.iterations());
    st.SetBytesProcessed(static_cast<std::int64_t>(total));
    st.counters["ns/B"] = ns / total;
    if (cycles.fd >= 0) {
        st.counters["cyc/B"] = static_cast<double>(c1 - c0) / total;
    } else {
        const double ghz = benchmark::CPUInfo::Get().cycles_per_second / 1e9;
        st.counters["cyc/B@GHz"] = ns / total * ghz;
    }
}

// One benchmark: a loop (null for the read floor) on one input.
struct bench_case {
    loop_fn loop;
    cr_rule rule;
    const std::string* text;
    int level; // the vector level forced, or -1
};

// The copy out of the memory file and the write to /dev/null, in the
// blocks of the streams, with nothing converted.
void copy_blocks(int in_fd) {
    static unsigned char buf[STREAM_BLOCK];
    int err = 0;
    if (::lseek(in_fd, 0, SEEK_SET) != 0) std::abort();
    for (long r; (r = sys_read(in_fd, buf, sizeof buf, err)) > 0;)
        sys_write_all(dev_null(), buf, static_cast<std::size_t>(r), err);
}

void run_case(benchmark::State& st, const bench_case& c) {
    if (c.level >= 0) force_vector_level(static_cast<vector_level>(c.level));
    const int in_fd = memory_file(*c.text);
    timed(st, c.text->size(), [&] {
        if (c.loop == nullptr)
            copy_blocks(in_fd);
        else
            benchmark::DoNotOptimize(run_loop(c.loop, in_fd, dev_null(), c.rule));
    });
    ::close(in_fd);
}

void add_case(const std::string& name, const bench_case& c) {
    benchmark::RegisterBenchmark(name.c_str(), run_case, c);
}

struct named_text {
    std::string name;
    std::string bytes;
    std::string inputs[std::size(PROGRAMS)]; // what each program reads
};

bool read_whole(const char* path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return f.good() || f.eof();
}

// Keeps the process to the processor it runs on.
void stay_on_this_processor() {
    const int cpu = ::sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

} // namespace

int main(int argc, char** argv) {
    sys_start();
    // The texts, one --text NAME=FILE each; the rest is the library's.
    std::vector<std::unique_ptr<named_text>> texts;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const char* t = nullptr;
        if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc)
            t = argv[++i];
        else if (std::strncmp(argv[i], "--text=", 7) == 0)
            t = argv[i] + 7;
        if (t == nullptr) {
            rest.push_back(argv[i]);
            continue;
        }
        const char* eq = std::strchr(t, '=');
        auto text = std::make_unique<named_text>();
        if (eq == nullptr || eq == t || !read_whole(eq + 1, text->bytes)) {
            std::fprintf(stderr, "kernel_bench: --text %s: give NAME=FILE, a file to read\n", t);
            return 2;
        }
        text->name.assign(t, eq);
        texts.push_back(std::move(text));
    }
    if (texts.empty()) {
        std::fputs("usage: kernel_bench --text NAME=FILE [--text NAME=FILE ...] "
                   "[benchmark flags]\n",
                   stderr);
        return 2;
    }
    stay_on_this_processor();
    for (auto& t : texts)
        for (std::size_t p = 0; p < std::size(PROGRAMS); ++p)
            t->inputs[p] = PROGRAMS[p].input_from == nullptr
                               ? t->bytes
                               : converted(PROGRAMS[p].input_from, t->bytes, cr_rule::before_lf);

    const vector_level chosen = active_vector_level();
    for (auto& t : texts) {
        add_case("read_floor/" + t->name, {nullptr, cr_rule::before_lf, &t->bytes, -1});
        for (std::size_t p = 0; p < std::size(PROGRAMS); ++p) {
            const program& prog = PROGRAMS[p];
            const std::string stem = std::string(prog.name) + "/" + t->name + "/";
            add_case(stem + "plain", {prog.plain, prog.rule, &t->inputs[p], -1});
            for (unsigned l = 0; l < VECTOR_LEVEL_COUNT; ++l) {
                if (!vector_level_supported(static_cast<vector_level>(l))) continue;
                add_case(stem + vector_level_name(static_cast<vector_level>(l)),
                         {prog.bulk, prog.rule, &t->inputs[p], static_cast<int>(l)});
            }
        }
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;
    benchmark::AddCustomContext("cycle counter", cycles.fd >= 0 ? "perf_event_open"
                                                                : "none (cyc/B@GHz: ns x nominal)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    force_vector_level(chosen);
    return 0;
}
