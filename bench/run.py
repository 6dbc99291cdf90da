#!/usr/bin/env python3
"""Times the five filters against cat and the converters a user would pick
instead, on generated Shift_JIS text, and records peak memory.

    python3 bench/run.py [--size 100M] [--rounds 9] [--build build/release]

Every round runs every command once, in an order that rotates from round to
round, so that the commands alternate and share the machine's state; the
table gives medians. Peak memory is the maximum resident set size reported
by /usr/bin/time -v. Memory is also taken at 10 MB and at 1 GB, the latter
streamed through a pipe and never stored.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = ["brisel", "quendal", "varnhold", "pennick", "dellmoor"]


def parse_size(s):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}.get(s[-1].upper(), 1)
    return int(s[:-1] if s[-1].upper() in "KMG" else s) * mult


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


def run_timed(argv, stdin_path, stdout_path):
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        t0 = time.perf_counter()
        subprocess.run(argv, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL, check=argv[0] != "iconv")
        return time.perf_counter() - t0


def peak_kib(shell_cmd):
    """Peak RSS in KiB of the last command of a shell pipeline, which must
    be given as '... | TIMED argv...' with TIMED replaced here."""
    out = subprocess.run(["bash", "-c", shell_cmd.replace("TIMED", "/usr/bin/time -v")],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True,
                         text=True, errors="replace").stderr
    for line in out.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split()[-1])
    raise RuntimeError("no peak memory in: " + out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", default="100M")
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--build", default="build/release")
    ap.add_argument("--no-scale", action="store_true", help="skip the 10 MB and 1 GB memory runs")
    args = ap.parse_args()
    ensure_tools()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, args.build)
    gen = os.path.join(build, "bench", "sjis_gen")
    exe = {p: os.path.join(build, p, p) for p in PROGRAMS}
    for path in [gen] + list(exe.values()):
        if not os.access(path, os.X_OK):
            sys.exit(f"missing {path}: build with cmake --preset release first")

    tmp = tempfile.mkdtemp(prefix="filter-bench-")
    try:
        sjis = os.path.join(tmp, "in.sjis")
        with open(sjis, "wb") as f:
            subprocess.run([gen, args.size], stdout=f, check=True)
        # The natural inputs of the reverse filters.
        jis = os.path.join(tmp, "in.jis")
        esc = os.path.join(tmp, "in.esc")
        run_timed([exe["brisel"]], sjis, jis)
        run_timed([exe["pennick"]], sjis, esc)
        out = os.path.join(tmp, "out")

        # name, argv, input, kind
        commands = [
            ("cat (Shift_JIS)", ["cat"], sjis, "cat"),
            ("cat (shift-coded JIS)", ["cat"], jis, "cat"),
            ("cat (escaped)", ["cat"], esc, "cat"),
            ("brisel", [exe["brisel"]], sjis, "ours"),
            ("quendal", [exe["quendal"]], jis, "ours"),
            ("varnhold", [exe["varnhold"]], sjis, "ours"),
            ("pennick", [exe["pennick"]], sjis, "ours"),
            ("dellmoor", [exe["dellmoor"]], esc, "ours"),
            ("iconv -f SHIFT_JIS -t EUC-JP", ["iconv", "-f", "SHIFT_JIS", "-t", "EUC-JP"], sjis,
             "peer"),
            # ISO-2022-JP has no half-width katakana: -c drops them.
            ("iconv -c -f SHIFT_JIS -t ISO-2022-JP",
             ["iconv", "-c", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"], sjis, "peer"),
            ("nkf -S -j", ["nkf", "-S", "-j"], sjis, "peer"),
            ("uconv -f shift_jis -t euc-jp", ["uconv", "-f", "shift_jis", "-t", "euc-jp"], sjis,
             "peer"),
        ]
        times = {c[0]: [] for c in commands}
        for r in range(args.rounds):
            k = r % len(commands)
            for name, argv, inp, _ in commands[k:] + commands[:k]:
                times[name].append(run_timed(argv, inp, out))
        med = {n: statistics.median(t) for n, t in times.items()}
        mem = {name: peak_kib(f"TIMED {' '.join(argv)} < {inp} > {out}")
               for name, argv, inp, _ in commands}
        cat_for = {sjis: med["cat (Shift_JIS)"], jis: med["cat (shift-coded JIS)"],
                   esc: med["cat (escaped)"]}
        fastest_peer = min(med[c[0]] for c in commands if c[3] == "peer")

        size = os.path.getsize(sjis)
        print(f"Input: {size / 1e6:.0f} MB of generated Shift_JIS text, CR LF lines; "
              f"{args.rounds} alternating rounds, medians.")
        print()
        print(f"| {'program':36} | {'time':>8} | {'vs cat':>7} | {'vs fastest peer':>15} | "
              f"{'peak memory':>11} |")
        print(f"|{'-' * 38}|{'-' * 10}|{'-' * 9}|{'-' * 17}|{'-' * 13}|")
        for name, argv, inp, kind in commands:
            t = med[name]
            print(f"| {name:36} | {t:7.3f}s | {t / cat_for[inp]:6.2f}x | "
                  f"{t / fastest_peer:14.3f}x | {mem[name]:8d} KiB |")

        if not args.no_scale:
            print()
            print("Peak memory as the input grows (1 GB streamed through a pipe):")
            print()
            print(f"| {'program':10} | {'10 MB':>10} | {'100 MB':>10} | {'1 GB':>10} |")
            print(f"|{'-' * 12}|{'-' * 12}|{'-' * 12}|{'-' * 12}|")
            for p in ["cat"] + PROGRAMS:
                run = "cat" if p == "cat" else exe[p]
                feed = {"quendal": f" | {exe['brisel']} 2>/dev/null",
                        "dellmoor": f" | {exe['pennick']}"}.get(p, "")
                row = []
                for s in ["10M", args.size, "1G"]:
                    row.append(peak_kib(f"{gen} {s}{feed} | TIMED {run} > /dev/null"))
                print(f"| {p:10} | {row[0]:6d} KiB | {row[1]:6d} KiB | {row[2]:6d} KiB |")
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
