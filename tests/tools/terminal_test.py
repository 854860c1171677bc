#!/usr/bin/env python3
"""./vxwflt as a Unix user meets it: the progress bar drawn on a terminal (a pseudo-terminal
read as a terminal shows it) for long conversions and absent on a pipe or with --quiet; UTF-8
without CR on pipes; BUILD naming the build tree. Usage: terminal_test.py BUILD_DIR"""
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
tool = os.path.join(root, "vxwflt")
env = dict(os.environ, BUILD=build)
env.setdefault("VXWFLT_WINEPREFIX", os.path.join(build, "wineprefix"))
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def wave_header(cb_data, channels=2, bits=16, rate=44100):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits)
    return (b"RIFF" + struct.pack("<I", 36 + cb_data) + b"WAVE" + b"fmt " +
            struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", cb_data))


def sparse_wave(path, cb_data):
    with open(path, "wb") as f:
        f.write(wave_header(cb_data))
        f.truncate(44 + cb_data)


def run_on_terminal(args):
    """The command with stdout and stderr on one pseudo-terminal: its exit code and the text,
    cursor and erase sequences of Wine's console taken out, carriage returns kept."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([tool] + args, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                            env=env)
    os.close(slave)
    chunks = []
    while True:
        ready, _, _ = select.select([master], [], [], 1.0)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # the terminal's other side closed
                break
            if not data:
                break
            chunks.append(data)
        elif proc.poll() is not None:
            break
    os.close(master)
    proc.wait(timeout=120)
    text = b"".join(chunks).decode("utf-8", "replace")
    # Wine's console moves the cursor over blank cells instead of writing spaces.
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07", "", text)
    return proc.returncode, text


def run_on_pipes(args):
    proc = subprocess.run([tool] + args, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                          timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


BAR = re.compile(r"(\w+) +(\d+)% \[([#-]{20})\] ([\d.]+ [KMG]B) / ([\d.]+ [KMG]B)  "
                 r"(-|[\d.]+ [KMG]B/s)  (-|\d+:\d\d) left")

with tempfile.TemporaryDirectory() as tmp:
    os.chdir(tmp)
    # The tool's own loop (pcm) and the library's progress dialog (wav2voc) drive the bar. The
    # dialog is read every few milliseconds by another thread: its conversion is made long
    # enough that a loaded machine still shows it move.
    for command, out, mb in (("pcm", "half.wav", 600), ("wav2voc", "big.voc", 1500)):
        big = f"big-{mb}.wav"
        sparse_wave(big, mb * 1024 * 1024)
        args = [command, big, out] + (["--rate", "22050"] if command == "pcm" else [])
        rc, text = run_on_terminal(args)
        if rc != 0:
            fail(f"{command} on a terminal: exit {rc}: {text[-500:]}")
            continue
        bars = [m for m in BAR.finditer(text) if m.group(1) == command]
        if len(bars) < 2:
            fail(f"{command}: {len(bars)} progress lines on the terminal: {text[:2000]!r}")
            continue
        percents = [int(m.group(2)) for m in bars]
        if percents != sorted(percents) or percents[-1] == 0:
            fail(f"{command}: the percentages go {percents}")
        if any(m.group(3) != "#" * (int(m.group(2)) // 5) + "-" * (20 - int(m.group(2)) // 5)
               for m in bars):
            fail(f"{command}: a bar's length does not follow its percentage")
        total = f"{mb:.1f} MB" if mb < 1024 else f"{mb / 1024:.2f} GB"
        if any(m.group(5) != total for m in bars):
            fail(f"{command}: the total is not the input's {total}: {bars[0].group(0)}")
        if command == "pcm" and not any(m.group(6).endswith("/s") for m in bars):
            fail(f"{command}: no line shows a rate")
        # Each line is drawn over the one before, and the last is erased before the report.
        after = text[bars[-1].end():]
        report = after.lstrip(" \r")
        if "\r" not in after or not report.startswith(("source", "voice data")):
            fail(f"{command}: the bar is not cleared before the report: {after[:300]!r}")

        rc, stdout, stderr = run_on_pipes(args)
        if rc != 0 or stderr or b"%" in stdout:
            fail(f"{command} on pipes: exit {rc}, stderr {stderr[:300]!r}")

        rc, text = run_on_terminal(args + ["--quiet"])
        if rc != 0 or text.strip():
            fail(f"{command} --quiet on a terminal: exit {rc}, printed {text[:300]!r}")
        for f in (big, out):
            os.remove(f)

    # Pipes get UTF-8 and LF: a Chinese label in and out, a listing, JSON, an error.
    small = "聲音.wav"
    with open(small, "wb") as f:
        f.write(wave_header(4, 1, 8, 11025) + b"\x80\x81\x82\x83")
    label = "中文標籤"
    runs = [
        ["annot", "set", small, "--label", label],
        ["annot", "show", small],
        ["annot", "show", small, "--json"],
        ["formats"],
        ["help"],
        ["pcm", small],
        ["voc-info", small],
    ]
    for args in runs:
        rc, stdout, stderr = run_on_pipes(args)
        for name, data in (("stdout", stdout), ("stderr", stderr)):
            if b"\r" in data:
                fail(f"{' '.join(args)}: CR in {name}: {data[:200]!r}")
            try:
                data.decode("utf-8")
            except UnicodeDecodeError:
                fail(f"{' '.join(args)}: {name} is not UTF-8: {data[:200]!r}")
        if args[:2] == ["annot", "show"] and label.encode("utf-8") not in stdout:
            fail(f"annot show does not print the label in UTF-8: {stdout!r}")

    # BUILD names the tree: another name for the same tree runs, a tree without the tool says so.
    alias = os.path.join(tmp, "alias")
    os.mkdir(alias)
    os.symlink(os.path.join(build, "win32"), os.path.join(alias, "win32"))
    for value, want_rc, want in ((alias, 0, b"vxwflt "), (os.path.join(tmp, "none"), 1,
                                                           b"none/win32/vxwflt.exe is not built")):
        proc = subprocess.run([tool, "--version"], capture_output=True, timeout=120,
                              env=dict(env, BUILD=value))
        if proc.returncode != want_rc or want not in proc.stdout + proc.stderr:
            fail(f"BUILD={value}: exit {proc.returncode}: {proc.stdout + proc.stderr!r}")

if failures:
    sys.exit(f"{len(failures)} failures")
print("terminal: the bar, pipes and BUILD behave")
