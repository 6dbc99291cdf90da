#!/usr/bin/env python3
"""Times the MS-DOS programs under DOSBox, for each stream block size and
with and without the bulk loop's windows, and gives their sizes.

    python3 bench/dosbox_bench.py [--size 2M] [--rounds 3] [--blocks 512,4096]
        [--variant NAME=FOLDER]

Each variant is a build of the dos preset of its own (build/dos-bench/...).
A round is one DOSBox session per program and variant that runs the program
--runs times on generated Shift_JIS text, file to file; an empty session
is timed in the same rounds and taken off. DOSBox runs a fixed number of
instructions per millisecond (cycles=fixed in tests/dos/dosbox_test.py's
configuration) and its timer counts them, so the emulated machine's time,
read from the BIOS timer by TICKS.COM before and after the runs, counts
the instructions run, whatever the host's load; the host's time is that
of emulating them. The tables give medians, in KB of input per second.
"""

import argparse
import importlib.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICKS_PER_SECOND = 1193182 / 65536
PROGRAMS = ["brisel", "quendal", "varnhold", "pennick", "dellmoor"]


def load_dosbox_test():
    path = os.path.join(ROOT, "tests", "dos", "dosbox_test.py")
    found = importlib.util.spec_from_file_location("dosbox_test", path)
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def build(block, windows, jobs):
    name = f"b{block}-{'windows' if windows else 'steps'}"
    out = os.path.join(ROOT, "build", "dos-bench", name)
    subprocess.run(["cmake", "-S", ROOT, "-B", out, "-G", "Ninja",
                    f"-DCMAKE_TOOLCHAIN_FILE={ROOT}/cmake/dos-com.cmake",
                    "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DWERROR=ON", "-DFILTER_PORTABLE=ON",
                    "-DBUILD_TESTING=OFF", "-DHARDENING=OFF", f"-DFILTER_STREAM_BLOCK={block}",
                    f"-DFILTER_BYTE_STEPS={'OFF' if windows else 'ON'}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "-j", str(jobs)] + ["--target"] + PROGRAMS,
                   check=True, stdout=subprocess.DEVNULL)
    return name, os.path.join(out, "bin")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size", default="1M")
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--blocks", default="512,1024,2048,4096,8192",
                    help="the block sizes to build; empty for none")
    ap.add_argument("--gen", default=os.path.join(ROOT, "build", "release", "bench", "sjis_gen"))
    ap.add_argument("--linux", default=os.path.join(ROOT, "build", "release", "bin"))
    ap.add_argument("--loops", default="windows,steps",
                    help="the bulk loops to build, comma-separated: windows, steps")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--tools", default=os.path.join(ROOT, "build", "dos", "tools"))
    ap.add_argument("--variant", action="append", default=[], metavar="NAME=BIN",
                    help="also time the .COM files of folder BIN, as NAME")
    opts = ap.parse_args()
    dt = load_dosbox_test()
    dosbox = shutil.which("dosbox") or "dosbox"

    variants = []
    for block in [int(b) for b in opts.blocks.split(",") if b]:
        for loop in opts.loops.split(","):
            variants.append(build(block, loop == "windows", opts.jobs))

    for v in opts.variant:
        name, _, folder = v.partition("=")
        variants.append((name, folder))

    work = tempfile.mkdtemp(prefix="dosbox-bench.")
    try:
        drive = os.path.join(work, "c")
        os.makedirs(os.path.join(drive, "OUT"))
        text = subprocess.run([opts.gen, opts.size, "7"], check=True,
                              capture_output=True).stdout
        inputs = {"GEN.TXT": text, "GEN.JIS": None, "GEN.ESC": None}
        inputs["GEN.JIS"] = subprocess.run([os.path.join(opts.linux, "brisel")], input=text,
                                           check=True, capture_output=True).stdout
        inputs["GEN.ESC"] = subprocess.run([os.path.join(opts.linux, "pennick")], input=text,
                                           check=True, capture_output=True).stdout
        for name, data in inputs.items():
            with open(os.path.join(drive, name), "wb") as f:
                f.write(data)
        input_of = {"brisel": "GEN.TXT", "quendal": "GEN.JIS", "varnhold": "GEN.TXT",
                    "pennick": "GEN.TXT", "dellmoor": "GEN.ESC"}
        sessions = [("empty", None, None)]
        for vname, _ in variants:
            for p in PROGRAMS:
                sessions.append((vname, p, input_of[p]))
        bins = dict(variants)
        times = {s: [] for s in sessions}
        ticks = {s: [] for s in sessions}
        shutil.copy(os.path.join(opts.tools, "TICKS.COM"), drive)
        for r in range(opts.rounds):
            order = sessions[r % len(sessions):] + sessions[:r % len(sessions)]
            for s in order:
                vname, prog, inp = s
                lines = ["@ECHO OFF", "ECHO started>STARTED.TXT"]
                if prog is not None:
                    com = prog.upper() + ".COM"
                    shutil.copy(os.path.join(bins[vname], com), os.path.join(drive, com))
                    lines.append("TICKS > OUT\\T0.TXT")
                    lines += [f"{prog.upper()} < {inp} > OUT\\X.OUT"] * opts.runs
                    lines.append("TICKS > OUT\\T1.TXT")
                lines.append("ECHO done>DONE.TXT")
                dt.write_dos_file(os.path.join(drive, "B.BAT"), lines)
                t0 = time.monotonic()
                how, log = dt.run_session(dosbox, work, drive, "B.BAT", 600)
                took = time.monotonic() - t0
                if how != "done":
                    sys.exit(f"dosbox_bench: {s}: {how}: {log[-300:]}")
                times[s].append(took)
                if prog is not None:
                    t0, t1 = (int(open(os.path.join(drive, "OUT", f"T{k}.TXT")).read())
                              for k in (0, 1))
                    ticks[s].append((t1 - t0) / TICKS_PER_SECOND)
        empty = statistics.median(times[("empty", None, None)])
        print(f"input {len(text)} bytes, {opts.runs} runs a session, medians of {opts.rounds}"
              " rounds; KB of input per second")
        for title, table, less in (
                ("in the emulated machine's time (BIOS ticks, cycles=fixed 1000000):", ticks, 0),
                (f"in the host's time (a session less an empty one, {empty:.2f} s):", times,
                 empty)):
            print(title)
            print(f"{'variant':<16}" + "".join(f"{p:>10}" for p in PROGRAMS))
            for vname, b in variants:
                row = f"{vname:<16}"
                for p in PROGRAMS:
                    t = statistics.median(table[(vname, p, input_of[p])]) - less
                    size = len(inputs[input_of[p]]) * opts.runs
                    # Too short a run for the timer's 55 ms: no figure.
                    row += f"{size / 1024 / t:>10.0f}" if t > 0 else f"{'-':>10}"
                print(row)
        print("sizes in bytes:")
        for vname, b in variants:
            print(f"{vname:<16}" + "".join(
                f"{os.path.getsize(os.path.join(b, p.upper() + '.COM')):>10}" for p in PROGRAMS))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
