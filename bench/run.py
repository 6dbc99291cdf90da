#!/usr/bin/env python3
"""Times the five filters on generated Shift_JIS text against what bounds
them, and against the converters a user would pick instead, and records peak
memory.

    python3 bench/run.py [--size 100M] [--rounds 9] [--build build/release]
    python3 bench/run.py --quick        # 10 MB, 3 rounds, no memory scaling
    python3 bench/run.py --corpus FILE  # real text (bench/real_corpus.sh) instead
    python3 bench/run.py --kernel [--corpus FILE]   # the loops alone, in memory

Three ways of running each program are timed, all in the same rounds:

- file to file: PROG < in > file, against cat, against a plain read/write
  copy in the filters' block size (bench/block_copy), and for varnhold
  against a program that reads the same input and only writes as many bytes
  as varnhold does (bench/write_only);
- through pipes: cat in | PROG | cat > /dev/null, against
  cat in | cat | cat > /dev/null;
- file to file on one and on two processors: the same, with PROG and cat
  each run under taskset -c on the first one or two processors this
  process may use (--cpus), so that the threads that overlap reading,
  converting and writing have one processor, or two, to share;
- to a terminal: PROG < in > pty, against cat < in > the same kind of pty, in
  its default modes, its master drained by cat as fast as it reads; the time
  runs until the drain has read everything. A run that takes longer than
  --pty-limit seconds is stopped, shown as such, and not run again.

Every round runs every command once, in an order that rotates from round to
round, so that the commands alternate and share the machine's state; the
tables give medians. The peers, much slower, take part in the first
--peer-rounds rounds only. Peak memory is the maximum resident set size
reported by /usr/bin/time -v, file to file at the chosen size, and through
a pipe at 10 MB, at the chosen size and at about 1 GB (copies of the input
streamed through a pipe and never stored). The closing table checks the
targets: the ratio each has and whether it holds.

--kernel runs bench/kernel_bench instead (built when Google Benchmark,
libbenchmark-dev, is installed): each program's loop alone, in-process on a
memory file, at every vector level the processor runs and as the plain
byte loop, on generated text (sjis_gen --kernel-size) and on --corpus when
given, and prints nanoseconds and cycles per input byte, medians of
--kernel-repetitions runs of the library's own timing.

--paired times each program pinned to one processor (--pin, default the
last this process may use) file to file against the plain copy in blocks
of 128 KiB (varnhold: against write_only of its output size, in the same
blocks), in --pairs pairs of runs, the program first in half of them and
the copy first in the other half; each order gives the median of the
ratios, and the figure is the geometric mean of the two, sqrt(A/B / B/A),
so that a bias of whichever runs first cancels. --level sets
SJIS_FILTERS_VECTOR_LEVEL for the programs. The output file is truncated
by the shell's > within each time. Input: --corpus, or generated text of
--size.
"""
import argparse
import json
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PROGRAMS = ["brisel", "quendal", "varnhold", "pennick", "dellmoor"]
# The vector features the filters may use, as named here and in /proc/cpuinfo.
FEATURES = [("sse2", "sse2"), ("avx2", "avx2"), ("avx512bw", "avx512bw"),
            ("avx512vbmi", "avx512vbmi"), ("avx512vbmi2", "avx512_vbmi2")]
DEVNULL = subprocess.DEVNULL

# Targets: file to file against cat (varnhold: against write_only), through
# pipes against cat | cat | cat, to a pty against cat, speed against the
# fastest peer, peak memory.
FILE_TARGET, PIPE_TARGET, PTY_TARGET, PEER_TARGET = 1.1, 1.1, 2.0, 10.0
# varnhold writes four times what it reads: file to file against write_only.
VARNHOLD_FILE_TARGET = 1.2
MEMORY_TARGET_KIB, MEMORY_SPREAD_KIB = 4096, 512


def parse_size(s):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(s[-1].upper(), 1)
    return int(s[:-1] if s[-1].upper() in "KMG" else s) * mult


def processor():
    """One line naming the processor and the vector features it has."""
    info = {}
    try:
        with open("/proc/cpuinfo") as f:
            first = f.read().split("\n\n")[0]
        for line in first.splitlines():
            key, _, value = line.partition(":")
            info[key.strip()] = value.strip()
    except OSError:
        pass
    flags = set(info.get("flags", "").split())
    have = [name for name, flag in FEATURES if flag in flags]
    lack = [name for name, flag in FEATURES if flag not in flags]
    name = info.get("model name") or platform.processor() or platform.machine()
    if "cpu family" in info and "model" in info:
        name += f" (family {info['cpu family']}, model {info['model']})"
    line = (f"Processor: {name}, {os.cpu_count()} logical CPUs; "
            f"vector features: {' '.join(have) or 'none'}")
    return line + (f" (not: {' '.join(lack)})" if lack else "")


def filter_block(root, build):
    """The filters' block size: FILTER_STREAM_BLOCK as the build set it
    (its CMakeCache.txt), else the default in common/filter_stream.h; or
    None."""
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.isfile(cache):
        with open(cache, errors="replace") as f:
            m = re.search(r"^FILTER_STREAM_BLOCK:STRING=(\d+)\s*$", f.read(), re.M)
        if m:
            return int(m.group(1))
    header = os.path.join(root, "common", "filter_stream.h")
    if os.path.isfile(header):
        with open(header, errors="replace") as f:
            m = re.search(r"^#define FILTER_STREAM_BLOCK (\d+)\s*$", f.read(), re.M)
        if m:
            return int(m.group(1))
    return None


def pinned_cpus(chosen):
    """The two processors of the pinned rows: chosen ("2,3"), or the first
    two this process may run on."""
    if chosen:
        cpus = [int(c) for c in chosen.split(",")]
    else:
        cpus = sorted(os.sched_getaffinity(0))[:2]
    if len(cpus) != 2:
        sys.exit("the pinned rows need two processors (--cpus A,B)")
    if shutil.which("taskset") is None:
        sys.exit("taskset (util-linux) is needed for the pinned rows")
    return cpus


def find_exe(build, name, folder):
    """A program of the build: in bin/, or in the folder of its sources."""
    for path in (os.path.join(build, "bin", name), os.path.join(build, folder, name)):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    sys.exit(f"missing {name} in {build}/bin and {build}/{folder}: build with "
             "cmake --preset release && cmake --build --preset release")


def ensure_tools():
    missing = [pkg for tool, pkg in [("nkf", "nkf"), ("uconv", "icu-devtools")]
               if shutil.which(tool) is None]
    if not os.path.exists("/usr/bin/time"):
        missing.append("time")
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "update"], check=True)
        subprocess.run(sudo + ["apt-get", "install", "-y", "--no-install-recommends"] + missing,
                       check=True)


def check(argv, codes):
    if any(codes):
        raise RuntimeError(f"{' '.join(argv)} failed with status {codes}")


def time_file(argv, inp, out, may_fail=False):
    with open(inp, "rb") as fin, open(out, "wb") as fout:
        t0 = time.perf_counter()
        p = subprocess.run(argv, stdin=fin, stdout=fout, stderr=DEVNULL)
        t = time.perf_counter() - t0
    if not may_fail:
        check(argv, [p.returncode])
    return t


def time_pipe(argv, inp):
    """cat inp | argv | cat > /dev/null, each pipe of the default capacity."""
    t0 = time.perf_counter()
    a = subprocess.Popen(["cat", inp], stdout=subprocess.PIPE)
    b = subprocess.Popen(argv, stdin=a.stdout, stdout=subprocess.PIPE, stderr=DEVNULL)
    a.stdout.close()
    c = subprocess.Popen(["cat"], stdin=b.stdout, stdout=DEVNULL)
    b.stdout.close()
    codes = [a.wait(), b.wait(), c.wait()]
    t = time.perf_counter() - t0
    check(argv, codes)
    return t


def time_pty(argv, inp, limit):
    """argv < inp > a new pty whose master cat drains; None past limit.

    The waits block: a wait with a timeout polls, in steps of up to 50 ms,
    which would round each time up to one of them. A timer stops a run
    that goes past the limit instead."""
    master, slave = os.openpty()
    drain = subprocess.Popen(["cat"], stdin=master, stdout=DEVNULL, stderr=DEVNULL)
    os.close(master)
    p = None
    stopped = threading.Event()

    def stop():
        stopped.set()
        for q in (p, drain):
            if q is not None and q.poll() is None:
                q.kill()

    timer = threading.Timer(limit, stop)
    try:
        with open(inp, "rb") as fin:
            t0 = time.perf_counter()
            p = subprocess.Popen(argv, stdin=fin, stdout=slave, stderr=DEVNULL)
        timer.start()
        os.close(slave)
        slave = -1
        p.wait()
        # The drain reads the rest, then the end once no slave is open.
        drain.wait()
        t = time.perf_counter() - t0
        timer.cancel()
        if stopped.is_set():
            return None
        check(argv, [p.returncode])
        return t
    finally:
        timer.cancel()
        if slave >= 0:
            os.close(slave)
        for q in (p, drain):
            if q is not None and q.poll() is None:
                q.kill()
                q.wait()


def peak_kib(shell_cmd, tmp):
    """Peak RSS in KiB of the command marked TIMED in a shell pipeline."""
    report = os.path.join(tmp, "time.out")
    subprocess.run(["bash", "-c", shell_cmd.replace("TIMED", f"/usr/bin/time -v -o {report}")],
                   stdout=DEVNULL, stderr=DEVNULL, check=True)
    with open(report) as f:
        for line in f:
            if "Maximum resident set size" in line:
                return int(line.split()[-1])
    raise RuntimeError("no peak memory for: " + shell_cmd)


class Row:
    """One timed command of one table."""

    def __init__(self, table, name, argv, inp, kind, base=None, floor=None, may_fail=False):
        self.table, self.name, self.argv, self.inp, self.kind = table, name, argv, inp, kind
        self.base, self.floor = base, floor  # the rows it is set against
        self.may_fail = may_fail
        self.times = []
        self.stopped = False  # a pty run past the limit

    def med(self):
        return None if self.stopped else statistics.median(self.times)


def fmt_time(row, limit):
    return f"> {limit:.1f}s" if row.stopped else f"{row.med():.3f}s"


def ratio(row, other, limit):
    """row's time over other's, as text; None when it cannot be told."""
    if other is None or other.stopped:
        return None
    if row.stopped:
        return limit / other.med(), True
    return row.med() / other.med(), False


def fmt_ratio(r):
    if r is None:
        return ""
    value, lower_bound = r
    return (">" if lower_bound else "") + f"{value:.2f}x"


def print_table(title, rows, limit, peer=None, mem=None):
    print(title)
    print()
    head = f"| {'program':36} | {'time':>8} | {'vs cat':>9} | {'vs floor':>9} |"
    line = f"|{'-' * 38}|{'-' * 10}|{'-' * 11}|{'-' * 11}|"
    if peer is not None:
        head += f" {'peer / this':>11} |"
        line += f"{'-' * 13}|"
    if mem is not None:
        head += f" {'peak memory':>11} |"
        line += f"{'-' * 13}|"
    print(head)
    print(line)
    for row in rows:
        text = (f"| {row.name:36} | {fmt_time(row, limit):>8} | "
                f"{fmt_ratio(ratio(row, row.base, limit)) if row.base else '1.00x':>9} | "
                f"{fmt_ratio(ratio(row, row.floor, limit)):>9} |")
        if peer is not None:
            text += f" {peer / row.med():10.2f}x |"
        if mem is not None:
            text += f" {mem[row.name]:7d} KiB |"
        print(text)
    print()


def kernel_tables(args, build, gen):
    """Runs kernel_bench and prints ns and cycles per byte of each loop."""
    bench = os.path.join(build, "bench", "kernel_bench")
    if not os.access(bench, os.X_OK):
        sys.exit(f"missing {bench}: it is built when Google Benchmark is installed "
                 "(apt-get install libbenchmark-dev), then cmake --build --preset release")
    tmp = tempfile.mkdtemp(prefix="kernel-bench-")
    try:
        texts = []
        gen_file = os.path.join(tmp, "generated.sjis")
        with open(gen_file, "wb") as f:
            subprocess.run([gen, args.kernel_size], stdout=f, check=True)
        texts.append(("generated", gen_file, f"sjis_gen {args.kernel_size}"))
        if args.corpus:
            texts.append(("real", args.corpus, os.path.basename(args.corpus)))
        sizes = {name: os.path.getsize(path) for name, path, _ in texts}
        argv = [bench] + [f"--text={name}={path}" for name, path, _ in texts] + [
            f"--benchmark_repetitions={args.kernel_repetitions}",
            "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
        print(" ".join(shlex.quote(a) for a in argv), file=sys.stderr, flush=True)
        result = json.loads(subprocess.run(argv, stdout=subprocess.PIPE, check=True).stdout)
    finally:
        shutil.rmtree(tmp)
    ctx = result.get("context", {})
    medians = {}
    for b in result["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            medians[b["run_name"]] = b
    cyc = "cyc/B" if any("cyc/B" in b for b in medians.values()) else "cyc/B@GHz"
    ghz = ctx.get("mhz_per_cpu", 0) / 1000
    print(processor())
    print(f"Kernel benchmark: each loop in-process on a memory file, output to /dev/null, "
          f"one processor, medians of {args.kernel_repetitions} repetitions. cycles: "
          + ("counted (perf_event_open)" if cyc == "cyc/B" else
             f"none counted here, so ns/B x the nominal {ghz:.2f} GHz"))
    levels = []
    for name in medians:
        parts = name.split("/")
        if len(parts) == 3 and parts[2] not in levels:
            levels.append(parts[2])
    for name, _, what in texts:
        floor = medians.get(f"read_floor/{name}")
        print()
        print(f"{name} text ({what}, {sizes[name] / 1e6:.0f} MB): "
              f"ns/B and {cyc} of the input bytes"
              + (f"; the copy out of the memory file alone: {floor['ns/B']:.3f} ns/B, "
                 f"{floor[cyc]:.3f} {cyc}" if floor else ""))
        print()
        print("| program  | " + " | ".join(f"{lv:>15}" for lv in levels) + " |")
        print("|----------|" + "|".join("-" * 17 for _ in levels) + "|")
        for p in PROGRAMS:
            cells = []
            for lv in levels:
                b = medians.get(f"{p}/{name}/{lv}")
                cells.append(f"{b['ns/B']:6.3f} / {b[cyc]:6.3f}" if b else f"{'':15}")
            print(f"| {p:8} | " + " | ".join(f"{c:>15}" for c in cells) + " |")


def paired_tables(args, build):
    """Each program against the copy loop, pinned, in paired runs."""
    pin = args.pin or str(sorted(os.sched_getaffinity(0))[-1])
    copy = find_exe(build, "block_copy", "bench")
    write_only = find_exe(build, "write_only", "bench")
    exe = {p: find_exe(build, p, p) for p in PROGRAMS}
    block = 131072
    env = dict(os.environ)
    if args.level:
        env["SJIS_FILTERS_VECTOR_LEVEL"] = args.level
    tmp = tempfile.mkdtemp(prefix="filter-paired-")
    try:
        sjis = os.path.join(tmp, "in.sjis")
        if args.corpus:
            shutil.copyfile(args.corpus, sjis)
        else:
            with open(sjis, "wb") as f:
                subprocess.run([find_exe(build, "sjis_gen", "bench"), args.size], stdout=f,
                               check=True)
        natural = {"quendal": ("brisel", "in.jis"), "dellmoor": ("pennick", "in.esc"),
                   "varnhold": ("varnhold", "varnhold.out")}
        made = {}
        for p, (by, name) in natural.items():
            made[p] = os.path.join(tmp, name)
            with open(sjis, "rb") as i, open(made[p], "wb") as o:
                subprocess.run([exe[by]], stdin=i, stdout=o, stderr=DEVNULL, check=False)
        out = os.path.join(tmp, "out")

        def run(argv, inp, env_=None):
            cmd = "exec " + " ".join(shlex.quote(a) for a in argv)
            cmd += f" < {shlex.quote(inp)} > {shlex.quote(out)} 2>/dev/null"
            t = time.perf_counter()
            subprocess.run(["taskset", "-c", pin, "sh", "-c", cmd], env=env_, check=False)
            return time.perf_counter() - t

        print(processor())
        print(f"Paired runs, pinned to processor {pin}, file to file in {tmp}, {args.pairs} "
              f"pairs; level: {args.level or 'default'}; each order's median of the ratio, "
              "and their geometric mean")
        print()
        print("| program  | against                | program first | copy first | ratio |")
        print("|----------|------------------------|---------------|------------|-------|")
        for p in PROGRAMS:
            inp = made["quendal"] if p == "quendal" else made["dellmoor"] if p == "dellmoor" \
                else sjis
            if p == "varnhold":
                size = os.path.getsize(made["varnhold"])
                floor = [write_only, str(size), str(os.path.getsize(sjis)), str(block)]
                floor_name = f"write_only {size}"
            else:
                floor, floor_name = [copy, str(block)], f"block_copy {block}"
            run([exe[p]], inp, env)
            run(floor, inp)
            first, second = [], []
            for k in range(args.pairs):
                if k % 2 == 0:
                    a = run([exe[p]], inp, env)
                    first.append(a / run(floor, inp))
                else:
                    b = run(floor, inp)
                    second.append(run([exe[p]], inp, env) / b)
            m1, m2 = statistics.median(first), statistics.median(second)
            print(f"| {p:8} | {floor_name:22} | {m1:12.3f}x | {m2:9.3f}x | "
                  f"{(m1 * m2) ** 0.5:4.2f}x |", flush=True)
    finally:
        shutil.rmtree(tmp)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--size", default="100M", help="input size (K, M or G suffix)")
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--peer-rounds", type=int, default=5,
                    help="rounds that the peers take part in")
    ap.add_argument("--pty-size", default="10M",
                    help="input size of the pty rows, at most --size")
    ap.add_argument("--pty-limit", type=float, default=5.0,
                    help="seconds after which a pty run is stopped")
    ap.add_argument("--block", type=int, default=0,
                    help="block of the plain copy (default: the filters' STREAM_BLOCK)")
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--corpus", help="Shift_JIS text to time instead of generated text; its "
                    "first --pty-size bytes (cut after a line) for the pty and 10 MB rows")
    ap.add_argument("--cpus", help="the processors of the pinned rows, two, as 2,3 (default: "
                    "the first two this process may use)")
    ap.add_argument("--no-scale", action="store_true",
                    help="skip the peak memory runs at 10 MB, the size, and 1 GB")
    ap.add_argument("--kernel", action="store_true",
                    help="time the loops alone, in memory (bench/kernel_bench), and nothing else")
    ap.add_argument("--kernel-size", default="20M",
                    help="size of the generated text of --kernel")
    ap.add_argument("--kernel-repetitions", type=int, default=5,
                    help="runs of each --kernel benchmark, of which the median is shown")
    ap.add_argument("--paired", action="store_true",
                    help="pinned paired runs against the copy loop, and nothing else")
    ap.add_argument("--pairs", type=int, default=21, help="pairs of runs of --paired")
    ap.add_argument("--pin", help="the processor of --paired (default: the last one allowed)")
    ap.add_argument("--level", help="SJIS_FILTERS_VECTOR_LEVEL for the programs of --paired")
    ap.add_argument("--quick", action="store_true",
                    help="--size 10M --rounds 3 --pty-size 1M --pty-limit 2 --no-scale")
    args = ap.parse_args()
    if args.quick:
        args.size, args.rounds, args.peer_rounds = "10M", 3, 3
        args.pty_size, args.pty_limit, args.no_scale = "1M", 2.0, True
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, args.build)
    if args.kernel:
        kernel_tables(args, build, find_exe(build, "sjis_gen", "bench"))
        return
    if args.paired:
        paired_tables(args, build)
        return
    if parse_size(args.pty_size) > parse_size(args.size):
        args.pty_size = args.size
    ensure_tools()
    if args.rounds < 1:
        sys.exit("--rounds must be at least 1")
    if args.block:
        block, block_from = args.block, "--block"
    elif filter_block(root, build):
        block, block_from = filter_block(root, build), "the filters' STREAM_BLOCK"
    else:
        block, block_from = 131072, "STREAM_BLOCK not found in common/, so the default"
    gen = find_exe(build, "sjis_gen", "bench")
    copy = find_exe(build, "block_copy", "bench")
    write_only = find_exe(build, "write_only", "bench")
    exe = {p: find_exe(build, p, p) for p in PROGRAMS}
    limit = args.pty_limit
    started = time.perf_counter()

    tmp = tempfile.mkdtemp(prefix="filter-bench-")
    try:
        def inputs(size, tag):
            """Shift_JIS text of the size, and the natural inputs of the
            reverse filters made from it."""
            sjis, jis, esc = (os.path.join(tmp, f"{tag}.{x}") for x in ("sjis", "jis", "esc"))
            with open(sjis, "wb") as f:
                if args.corpus and tag == "main":
                    with open(args.corpus, "rb") as c:
                        shutil.copyfileobj(c, f)
                elif args.corpus:
                    with open(args.corpus, "rb") as c:
                        text = c.read(parse_size(size))
                    f.write(text[:text.rfind(b"\n") + 1])
                else:
                    subprocess.run([gen, size], stdout=f, check=True)
            time_file([exe["brisel"]], sjis, jis)
            time_file([exe["pennick"]], sjis, esc)
            return sjis, jis, esc

        out = os.path.join(tmp, "out")
        main_in = inputs(args.size, "main")
        pty_in = main_in if args.pty_size == args.size else inputs(args.pty_size, "pty")
        # varnhold's output size, which write_only writes as its floor.
        varnhold_out = {}
        for files in (main_in, pty_in):
            time_file([exe["varnhold"]], files[0], out)
            varnhold_out[files[0]] = os.path.getsize(out)

        def write_only_argv(sjis):
            return [write_only, str(varnhold_out[sjis]), str(os.path.getsize(sjis)), str(block)]

        rows = []

        def table(tab, files, cat_name):
            sjis, jis, esc = files
            cats = {}
            for inp, what in ((sjis, "Shift_JIS"), (jis, "shift-coded JIS"), (esc, "escaped")):
                cats[inp] = Row(tab, f"{cat_name} ({what})", ["cat"], inp, "cat")
                rows.append(cats[inp])
            plain = Row(tab, f"block_copy {block}", [copy, str(block)], sjis, "floor", cats[sjis])
            floor = Row(tab, "write_only (varnhold's output size)", write_only_argv(sjis), sjis,
                        "floor", cats[sjis])
            rows.extend([plain, floor])
            natural = {"quendal": jis, "dellmoor": esc}
            for p in PROGRAMS:
                inp = natural.get(p, sjis)
                rows.append(Row(tab, p, [exe[p]], inp, "ours", cats[inp],
                                floor if p == "varnhold" else plain))
            return cats[sjis]

        cat_sjis = table("file", main_in, "cat")
        table("pipe", main_in, "cat | cat | cat")
        table("pty", pty_in, "cat")
        # On one and on two processors: each program and cat under taskset.
        cpus = pinned_cpus(args.cpus)
        for tab, pin in (("one", cpus[:1]), ("two", cpus)):
            taskset = ["taskset", "-c", ",".join(str(c) for c in pin)]
            sjis, jis, esc = main_in
            cats = {}
            for inp, what in ((sjis, "Shift_JIS"), (jis, "shift-coded JIS"), (esc, "escaped")):
                cats[inp] = Row(tab, f"cat ({what})", taskset + ["cat"], inp, "cat")
                rows.append(cats[inp])
            natural = {"quendal": jis, "dellmoor": esc}
            for p in PROGRAMS:
                inp = natural.get(p, sjis)
                rows.append(Row(tab, p, taskset + [exe[p]], inp, "ours", cats[inp]))
        for name, argv in [
            ("iconv -f SHIFT_JIS -t EUC-JP", ["iconv", "-f", "SHIFT_JIS", "-t", "EUC-JP"]),
            # ISO-2022-JP has no half-width katakana: -c drops them.
            ("iconv -c -f SHIFT_JIS -t ISO-2022-JP",
             ["iconv", "-c", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"]),
            ("nkf -S -j", ["nkf", "-S", "-j"]),
            ("uconv -f shift_jis -t euc-jp", ["uconv", "-f", "shift_jis", "-t", "euc-jp"]),
        ]:
            rows.append(Row("file", name, argv, main_in[0], "peer", cat_sjis, None,
                            argv[0] == "iconv"))

        def run(row):
            if row.table in ("file", "one", "two"):
                return time_file(row.argv, row.inp, out, row.may_fail)
            if row.table == "pipe":
                return time_pipe(row.argv, row.inp)
            return time_pty(row.argv, row.inp, limit)

        for r in range(args.rounds):
            print(f"round {r + 1} of {args.rounds}", file=sys.stderr, flush=True)
            k = r % len(rows)
            for row in rows[k:] + rows[:k]:
                if row.stopped or (row.kind == "peer" and r >= args.peer_rounds):
                    continue
                t = run(row)
                if t is None:
                    row.stopped = True
                else:
                    row.times.append(t)

        file_rows = [row for row in rows if row.table == "file"]
        print("peak memory", file=sys.stderr, flush=True)
        mem = {row.name: peak_kib(f"TIMED {shlex.join(row.argv)} < {shlex.quote(row.inp)} "
                                  f"> {shlex.quote(out)}", tmp) for row in file_rows}
        peers = [row for row in rows if row.kind == "peer"]
        fastest_peer = min(peers, key=lambda row: row.med())

        sizes = [os.path.getsize(f) for f in main_in]
        print(processor())
        source = (f"Shift_JIS text from {os.path.basename(args.corpus)}" if args.corpus else
                  f"generated Shift_JIS text (sjis_gen {args.size})")
        print(f"Input: {sizes[0] / 1e6:.0f} MB of {source}, CR LF lines; quendal reads brisel's output ({sizes[1] / 1e6:.0f} MB), "
              f"dellmoor pennick's ({sizes[2] / 1e6:.0f} MB); varnhold writes "
              f"{varnhold_out[main_in[0]] / 1e6:.0f} MB. Block of the plain copy and of "
              f"write_only: {block} bytes ({block_from}).")
        print(f"{args.rounds} alternating rounds (the peers in the first "
              f"{min(args.peer_rounds, args.rounds)}), medians. vs floor: against block_copy, "
              "and for varnhold against write_only, run the same way.")
        print()
        print_table("File to file (PROG < in > file):", file_rows, limit, fastest_peer.med(), mem)
        print_table("Through pipes (cat in | PROG | cat > /dev/null):",
                    [row for row in rows if row.table == "pipe"], limit)
        for tab, what in (("one", f"one processor (taskset -c {cpus[0]})"),
                          ("two", f"two processors (taskset -c {cpus[0]},{cpus[1]})")):
            print_table(f"File to file on {what}, cat run the same way:",
                        [row for row in rows if row.table == tab], limit)
        pty_mb = os.path.getsize(pty_in[0]) / 1e6
        print_table(f"To a pty (PROG < in > pty, the master drained by cat; {pty_mb:.0f} MB of "
                    f"Shift_JIS text, a run stopped after {limit:g} s):",
                    [row for row in rows if row.table == "pty"], limit)

        scale = {}
        if not args.no_scale:
            print("peak memory as the input grows", file=sys.stderr, flush=True)
            small_in = inputs("10M", "small")
            copies = max(1, round((1 << 30) / sizes[0]))
            natural = {"quendal": 1, "dellmoor": 2}
            for p in ["cat"] + PROGRAMS:
                run_p = "cat" if p == "cat" else exe[p]
                i = natural.get(p, 0)
                feeds = [f"cat {shlex.quote(small_in[i])}", f"cat {shlex.quote(main_in[i])}",
                         f"for i in $(seq {copies}); do cat {shlex.quote(main_in[i])}; done"]
                scale[p] = [peak_kib(f"{feed} | TIMED {shlex.quote(run_p)} > /dev/null", tmp)
                            for feed in feeds]
            big = copies * sizes[0] / 1e9
            print(f"Peak memory as the input grows, through a pipe (the last column: {copies} "
                  f"copies of the input, {big:.1f} GB of Shift_JIS text):")
            print()
            head = ["10 MB", f"{sizes[0] / 1e6:.0f} MB", f"{big:.1f} GB"]
            print(f"| {'program':10} | {head[0]:>10} | {head[1]:>10} | {head[2]:>10} |")
            print(f"|{'-' * 12}|{'-' * 12}|{'-' * 12}|{'-' * 12}|")
            for p, row in scale.items():
                print(f"| {p:10} | {row[0]:6d} KiB | {row[1]:6d} KiB | {row[2]:6d} KiB |")
            print()

        # The targets, each with its ratio and whether it holds.
        checks = []
        by = {(row.table, row.name): row for row in rows}
        for p in PROGRAMS:
            row = by[("file", p)]
            against = row.floor if p == "varnhold" else row.base
            what = "write_only" if p == "varnhold" else "cat"
            bound = VARNHOLD_FILE_TARGET if p == "varnhold" else FILE_TARGET
            checks.append((f"{p} file to file <= {bound}x {what}", ratio(row, against, limit),
                           bound))
        # varnhold through pipes: against its floor, below.
        for p in [q for q in PROGRAMS if q != "varnhold"]:
            row = by[("pipe", p)]
            checks.append((f"{p} through pipes <= {PIPE_TARGET}x cat | cat | cat",
                           ratio(row, row.base, limit), PIPE_TARGET))
        for p in PROGRAMS:
            row = by[("pty", p)]
            checks.append((f"{p} to a pty <= {PTY_TARGET}x cat", ratio(row, row.base, limit),
                           PTY_TARGET))
        # varnhold writes four times what it reads: the same bounds against
        # its own floor, which alone already takes more than cat.
        for tab, bound, how in (("pipe", PIPE_TARGET, "through pipes"), ("pty", PTY_TARGET,
                                                                         "to a pty")):
            row = by[(tab, "varnhold")]
            checks.append((f"varnhold {how} <= {bound}x write_only (floor)",
                           ratio(row, row.floor, limit), bound))
        print("Targets:")
        print()
        print(f"| {'target':52} | {'measured':>24} | {'holds':5} |")
        print(f"|{'-' * 54}|{'-' * 26}|{'-' * 7}|")
        for name, r, bound in checks:
            holds = r is not None and not r[1] and round(r[0], 2) <= bound
            print(f"| {name:52} | {fmt_ratio(r):>24} | {'yes' if holds else 'NO':5} |")
        # varnhold writes byte constants, which no peer does: the bound is
        # for the four byte filters.
        for p in [q for q in PROGRAMS if q != "varnhold"]:
            row = by[("file", p)]
            speedup = fastest_peer.med() / row.med()
            name = f"{p} >= {PEER_TARGET:g}x faster than {fastest_peer.name.split()[0]}"
            print(f"| {name:52} | {speedup:23.1f}x | "
                  f"{'yes' if speedup >= PEER_TARGET else 'NO':5} |")
        for p in PROGRAMS:
            peaks = scale.get(p, [mem[p]])
            # Through a pipe only the writer's ring is used (from 4 MiB on),
            # the reader's never, so the peak of the 10 MB run is no higher
            # than the others; flat means no growth from the first size on.
            top = max(peaks)
            spread = max(peaks) - min(peaks[1:]) if len(peaks) > 1 else 0
            if p in scale:
                holds = ("yes" if top <= MEMORY_TARGET_KIB and spread <= MEMORY_SPREAD_KIB
                         and peaks[0] <= min(peaks[1:]) + MEMORY_SPREAD_KIB else "NO")
                measured = f"max {top} KiB, spread {spread}"
            else:
                holds = "NO" if top > MEMORY_TARGET_KIB else "n/a"
                measured = f"{top} KiB, not scaled"
            name = f"{p} peak memory flat, <= {MEMORY_TARGET_KIB // 1024} MiB"
            print(f"| {name:52} | {measured:>24} | {holds:5} |")
        print()
        if scale:
            print(f"Flat: the peaks at {sizes[0] / 1e6:.0f} MB and at {big:.1f} GB within "
                  f"{MEMORY_SPREAD_KIB} KiB of one another, and the one at 10 MB no higher.")
        print(f"Benchmark time: {time.perf_counter() - started:.0f} s.")
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
