#!/usr/bin/env python3
"""Runs the MS-DOS programs under DOSBox and checks them against the Linux
build, byte for byte.

    python3 tests/dos/dosbox_test.py --linux build/release/bin --dos build/dos/bin \
        --tools build/dos/tools --gen build/release/bench/sjis_gen --block 4096

Every run of a table of inputs through each of the five programs, and the
command lines (--help, --version, a refused operand and option, and a DOS
user's /? and options in capitals, which must do what the Linux words do),
happen in one DOSBox session, from a batch file over a folder mounted as
C:. For
each run the session keeps standard output (a file), the ERRORLEVEL (the
exit status) and the screen, which shows what the program wrote to
standard error: DOS's shell cannot redirect it, so SCREEN.COM copies the
text of the screen into a file after each run. The Linux build's output,
exit status and standard error on the same input are what each must
equal, the error text drawn as the screen shows it (CR LF line ends,
80 columns). The Linux texts are taken at each run of this script, so the
comparison holds whatever they say.

A session that does not start (no mark of its first command) is started
again, up to three times, and each retry is reported. A session that does
not end within its time bound fails at once with the command it was
running: a program waiting on the keyboard, or one in a loop. The first
byte that differs fails at once.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAMS = ["brisel", "quendal", "varnhold", "pennick", "dellmoor"]
COLUMNS, ROWS = 80, 25
# Seconds a session may take: a start, and the programs' bytes at a rate
# well below the slowest measured under DOSBox here (varnhold, about 1 MB/s
# of input in the host's time).
SESSION_START_BOUND = 20
BYTES_PER_SECOND_BOUND = 150_000
TRIES = 3


class Failure(Exception):
    pass


def dos_text(data):
    """The bytes as DOS's text mode writes them: an LF that no CR comes
    before gets one."""
    out = bytearray()
    prev = None
    for b in data:
        if b == 0x0A and prev != 0x0D:
            out.append(0x0D)
        out.append(b)
        prev = b
    return bytes(out)


def screen_of(data):
    """What the bytes written to a clear screen leave on it, as SCREEN.COM
    writes it: the rows with trailing blanks removed, CR LF, up to the last
    row that is not blank. As the BIOS teletype does: CR returns to the
    first column, LF goes down a row, BEL is not shown, BS goes back, a tab
    moves to the next multiple of 8, a character in the last column wraps;
    rows scroll off the top."""
    rows = [[0x20] * COLUMNS]
    row = col = 0

    def down():
        nonlocal row
        row += 1
        if row == len(rows):
            rows.append([0x20] * COLUMNS)

    for b in data:
        if b == 0x0D:
            col = 0
        elif b == 0x0A:
            down()
        elif b == 0x07:
            pass
        elif b == 0x08:
            col = max(col - 1, 0)
        elif b == 0x09:
            col = min((col // 8 + 1) * 8, COLUMNS - 1)
        else:
            rows[row][col] = b
            col += 1
            if col == COLUMNS:
                col = 0
                down()
    rows = rows[-ROWS:]
    lines = [bytes(r).rstrip(b" ") for r in rows]
    while lines and not lines[-1]:
        lines.pop()
    return b"".join(line + b"\r\n" for line in lines)


def sjis_pairs():
    """Every lead byte with every byte after it (a Ctrl-Z, which would end
    the input, left out), a line per lead byte."""
    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    out = bytearray()
    for lead in leads:
        for trail in range(256):
            if trail != 0x1A:
                out += bytes([lead, trail])
        out += b"\r\n"
    return bytes(out)


def block_edges(block):
    """The text-mode cases at the edges of the stream blocks: a CR LF, a CR
    CR LF, a lead byte, a kana escape and a Ctrl-Z split by the end of the
    first block, at every place near it."""
    cases = {}
    for shift in range(-3, 2):
        fill = b"A" * (block - 2 + shift)
        cases[f"CRLF{shift + 3}"] = fill + b"\r\n" + b"B\r\n"
        cases[f"CRCR{shift + 3}"] = fill + b"\r\r\nB\rC\r\n"
        cases[f"LEAD{shift + 3}"] = fill + b"\x8a\xbf\x8e\x9a\r\n\x81"
        cases[f"ESC{shift + 3}"] = fill + b"\\xB1\\xdf\\x41\\\\xG\r\n"
        cases[f"CTLZ{shift + 3}"] = fill + b"\r\x1a after the end\r\n"
    return cases


def make_inputs(examples, gen, block, linux):
    """The table of inputs: 8.3 names and their bytes."""
    inputs = {
        "LETTER.TXT": open(os.path.join(examples, "letter.txt"), "rb").read(),
        "MESSAGES.C": open(os.path.join(examples, "messages.c"), "rb").read(),
        "MEMO.ESC": open(os.path.join(examples, "memo.esc"), "rb").read(),
        "EMPTY": b"",
        "TEXTMODE": b"A\r\nB\rC\r\r\nD\x1aafter the end\r\n",
        "CRATEND": b"last CR\r",
        "ENDSCTLZ": b"A\r\nB\r\n\x1a",
        "ALLBYTES": bytes(range(256)),
        # Every byte value but the Ctrl-Z that would end the input there.
        "ALLBUTZ": bytes(range(0x1B, 256)) + bytes(range(0x1A)),
        "PAIRS": sjis_pairs(),
        "BADESC": b"ok \\xZZ\r\n",
        "QUOTES.C": b'char s[] = "\x8a\xbf\x8e\x9a\xb1\\"x";\r\n"\x82\xa0\r\n',
    }
    for name, data in block_edges(block).items():
        inputs[name] = data
    for size in (512, 4096):
        edge = b"A" * (size - 1) + b"\r\n"
        inputs[f"EDGE{size}"] = edge + b"B\r\n"
    generated = subprocess.run([gen, "300K", "7"], check=True, capture_output=True).stdout
    inputs["GEN.TXT"] = generated
    inputs["GENLF.TXT"] = generated.replace(b"\r", b"")
    rng = random.Random(19)
    inputs["RANDOM"] = bytes(rng.randrange(256) for _ in range(100_000))
    escaped = subprocess.run(
        [os.path.join(linux, "pennick")], input=generated[:100_000], check=True,
        capture_output=True).stdout
    inputs["ESCAPED"] = escaped
    inputs["ESCCUT"] = escaped + b"kana \\xB1\\x"
    inputs["ESCBAD"] = escaped + b"\\xB1\\xG1 and more\r\n"
    return inputs


class Case:
    def __init__(self, prog, args, stdin, to_screen=False, want_text=False, linux_args=None):
        self.prog = prog
        self.args = args
        # The arguments of the Linux run it must equal: the same, or the
        # Linux words for a DOS user's (/? for --help, capitals).
        self.linux_args = args if linux_args is None else linux_args
        self.stdin = stdin
        self.to_screen = to_screen  # standard output on the screen, not in a file
        self.want_text = want_text  # a text of the program's own on standard output

    def command(self, out):
        words = [self.prog.upper()] + self.args + ["<", "IN\\" + self.stdin]
        if not self.to_screen:
            words += [">", out]
        return " ".join(words)


def linux_run(linux, case, in_dir):
    """The Linux program on the same file as standard input (a regular
    file, as on DOS: the Ctrl-Z report looks at what follows), at the
    plain level, the only one a DOS build has (--version names it)."""
    env = dict(os.environ, SJIS_FILTERS_VECTOR_LEVEL="scalar")
    with open(os.path.join(in_dir, case.stdin), "rb") as f:
        r = subprocess.run([os.path.join(linux, case.prog)] + case.linux_args, stdin=f,
                           capture_output=True, timeout=60, env=env)
    return r.returncode, r.stdout, r.stderr


def expected(linux, case, in_dir):
    """What the DOS program must give: status, standard output, screen."""
    status, out, err = linux_run(linux, case, in_dir)
    if case.want_text:
        # The help names how a DOS user ends typed input and finds the
        # manual; texts of the program's own end their lines with CR LF.
        out = out.replace(b"Ctrl-D on a line of its own", b"Ctrl-Z and Enter")
        out = out.replace(b"Manual: man 1 " + case.prog.encode(),
                          b"Manual: " + case.prog.encode() + b".txt")
        out = dos_text(out)
    shown = dos_text(err)
    if case.to_screen:
        shown += out
        out = b""
    return status, out, screen_of(shown)


def batch_lines(cases):
    """RUN.BAT: each case marked in CUR.TXT before it runs, on a clear
    screen; its status written by EL.BAT, its screen by SCREEN.COM."""
    lines = ["@ECHO OFF", "ECHO started>STARTED.TXT"]
    for i, case in enumerate(cases):
        base = f"OUT\\C{i:04d}"
        lines += [
            f"ECHO {i}>CUR.TXT",
            "CLS",
            case.command(base + ".OUT"),
            f"CALL EL.BAT {base}.EL",
            f"SCREEN > {base}.SCR",
        ]
    lines.append("ECHO done>DONE.TXT")
    return lines


def el_batch():
    """EL.BAT FILE: writes the ERRORLEVEL to FILE. IF ERRORLEVEL k is true
    for k and every smaller value, so the last one that holds is it. (A
    redirection on an IF line would empty the file even when the test
    fails.)"""
    lines = ["@ECHO OFF", "SET EL=none"]
    lines += [f"IF ERRORLEVEL {k} SET EL={k}" for k in range(256)]
    lines.append("ECHO %EL%>%1")
    return lines


def write_dos_file(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def dosbox_conf(drive, batch):
    return f"""[sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=dynamic
cycles=fixed 1000000
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "{drive}"
c:
call {batch}
exit
"""


def run_session(dosbox, work, drive, batch, bound):
    """One DOSBox session over drive running batch. Gives "done", "no start"
    (the batch never ran), "ended" (DOSBox ended before the batch did) or
    "timeout", and DOSBox's log."""
    for mark in ("STARTED.TXT", "DONE.TXT", "CUR.TXT"):
        p = os.path.join(drive, mark)
        if os.path.exists(p):
            os.remove(p)
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(dosbox_conf(drive, batch))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               HOME=os.path.join(work, "home"))
    env.pop("DISPLAY", None)
    os.makedirs(env["HOME"], exist_ok=True)
    log_path = os.path.join(work, "dosbox.log")
    with open(log_path, "wb") as log:
        p = subprocess.Popen([dosbox, "-conf", conf, "-exit"],
                             stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                             env=env, start_new_session=True)
        try:
            p.wait(timeout=bound)
            timed_out = False
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            timed_out = True
    log_text = open(log_path, "rb").read().decode("latin-1")
    if os.path.exists(os.path.join(drive, "DONE.TXT")):
        return "done", log_text
    if not os.path.exists(os.path.join(drive, "STARTED.TXT")):
        return "no start", log_text
    return ("timeout" if timed_out else "ended"), log_text


def running_case(drive):
    try:
        return int(open(os.path.join(drive, "CUR.TXT"), "rb").read().strip())
    except (OSError, ValueError):
        return None


def session(dosbox, work, drive, batch, bound, what, commands):
    """A session, started again when it did not start or DOSBox ended
    early; fails at once when it ran out of time."""
    notes = []
    for attempt in range(1, TRIES + 1):
        t0 = time.monotonic()
        how, log = run_session(dosbox, work, drive, batch, bound)
        took = time.monotonic() - t0
        if how == "done":
            for n in notes:
                print(f"dosbox_test: note: {what}: {n}; it passed on try {attempt}",
                      file=sys.stderr)
            return took, len(notes)
        i = running_case(drive)
        cmd = commands[i] if i is not None and i < len(commands) else "(before the first run)"
        if how == "timeout":
            raise Failure(f"{what}: no end within {bound} s, running: {cmd}")
        tail = " | ".join(log.strip().splitlines()[-3:])
        notes.append(f"try {attempt}: DOSBox {'did not start the batch' if how == 'no start' else 'ended during: ' + cmd} ({tail})")
        time.sleep(1)
    raise Failure(f"{what}: DOSBox failed {TRIES} times: " + "; ".join(notes))


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return f"first at byte {i} (0x{a[i]:02X} here, 0x{b[i]:02X} on Linux)"
    return f"one is a prefix of the other at byte {n}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--linux", required=True)
    ap.add_argument("--dos", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--gen", required=True)
    ap.add_argument("--examples", default="examples")
    ap.add_argument("--block", type=int, required=True)
    ap.add_argument("--dosbox", default=shutil.which("dosbox") or "dosbox")
    opts = ap.parse_args()

    work = tempfile.mkdtemp(prefix="dosbox-test.")
    if os.environ.get("DOSBOX_TEST_KEEP"):
        print(f"dosbox_test: the session's folder is kept: {work}")
    try:
        return run(opts, work)
    except Failure as e:
        print(f"dosbox_test: {e}", file=sys.stderr)
        return 1
    finally:
        if not os.environ.get("DOSBOX_TEST_KEEP"):
            shutil.rmtree(work, ignore_errors=True)


def run(opts, work):
    drive = os.path.join(work, "c")
    os.makedirs(os.path.join(drive, "IN"))
    os.makedirs(os.path.join(drive, "OUT"))
    for p in PROGRAMS:
        shutil.copy(os.path.join(opts.dos, p.upper() + ".COM"), drive)
    shutil.copy(os.path.join(opts.tools, "SCREEN.COM"), drive)
    write_dos_file(os.path.join(drive, "EL.BAT"), el_batch())

    inputs = make_inputs(opts.examples, opts.gen, opts.block, opts.linux)
    for name, data in inputs.items():
        with open(os.path.join(drive, "IN", name), "wb") as f:
            f.write(data)

    cases = [Case(p, [], name) for name in inputs for p in PROGRAMS]
    for p in PROGRAMS:
        for args in (["--help"], ["--version"], ["LETTER.TXT"], ["-x"], ["--help", "--version"]):
            cases.append(Case(p, args, "EMPTY", want_text=True))
    # A DOS user's ways: /? for the help, the options in capitals.
    for p in PROGRAMS:
        for args, linux_args in ((["/?"], ["--help"]), (["--HELP"], ["--help"]),
                                 (["--VERSION"], ["--version"]), (["-X"], ["-X"])):
            cases.append(Case(p, args, "EMPTY", want_text=True, linux_args=linux_args))
        for name in ("LETTER.TXT", "ALLBYTES"):
            cases.append(Case(p, ["-Q", "--STRICT"], name, linux_args=["-q", "--strict"]))
            cases.append(Case(p, ["--Quiet", "--Strict", "--"], name,
                              linux_args=["--quiet", "--strict", "--"]))
    # Standard output on the screen: a character device, written unbuffered.
    cases.append(Case("pennick", [], "LETTER.TXT", to_screen=True))
    cases.append(Case("varnhold", [], "MESSAGES.C", to_screen=True))

    wants = [expected(opts.linux, c, os.path.join(drive, "IN")) for c in cases]
    commands = [c.command(f"OUT\\C{i:04d}.OUT") for i, c in enumerate(cases)]
    write_dos_file(os.path.join(drive, "RUN.BAT"), batch_lines(cases))
    total = sum(len(inputs[c.stdin]) for c in cases)
    bound = SESSION_START_BOUND + total // BYTES_PER_SECOND_BOUND
    took, _ = session(opts.dosbox, work, drive, "RUN.BAT", bound,
                            f"{len(cases)} runs", commands)

    for i, (case, (status, out, screen)) in enumerate(zip(cases, wants)):
        base = os.path.join(drive, "OUT", f"C{i:04d}")
        cmd = commands[i]
        try:
            got_status = open(base + ".EL", "rb").read().strip().decode("ascii")
        except OSError:
            raise Failure(f"{cmd}: no ERRORLEVEL recorded")
        if got_status != str(status):
            raise Failure(f"{cmd}: ERRORLEVEL {got_status}, Linux status {status}")
        got_out = b"" if case.to_screen else open(base + ".OUT", "rb").read()
        if got_out != out:
            raise Failure(f"{cmd}: standard output differs from Linux: sizes {len(got_out)} "
                          f"and {len(out)}, {first_difference(got_out, out)}")
        got_screen = open(base + ".SCR", "rb").read()
        if got_screen != screen:
            raise Failure(f"{cmd}: the screen differs from Linux's standard error: "
                          f"{first_difference(got_screen, screen)}\n"
                          f"--- DOS:\n{got_screen.decode('cp437')}"
                          f"--- Linux:\n{screen.decode('cp437')}")
    print(f"{len(cases)} runs under DOSBox in one session ({took:.1f} s, {total} input bytes): "
          "standard output, ERRORLEVEL and screen as on Linux")

    # A program left waiting on the keyboard ends the session at its bound,
    # and the failure names it.
    write_dos_file(os.path.join(drive, "WAIT.BAT"),
                   ["@ECHO OFF", "ECHO started>STARTED.TXT", "ECHO 0>CUR.TXT",
                    "BRISEL > OUT\\WAIT.OUT", "ECHO done>DONE.TXT"])
    try:
        session(opts.dosbox, work, drive, "WAIT.BAT", 5, "keyboard check",
                ["BRISEL > OUT\\WAIT.OUT"])
    except Failure as e:
        if "no end within 5 s, running: BRISEL > OUT\\WAIT.OUT" not in str(e):
            raise
        print(f"a program waiting on the keyboard is stopped: {e}")
    else:
        raise Failure("BRISEL with no input file ended without being typed to")
    return 0


if __name__ == "__main__":
    sys.exit(main())
