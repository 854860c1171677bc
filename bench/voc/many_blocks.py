#!/usr/bin/env python3
"""Voice files of many small blocks through the command-line host: `vxwflt voc-info` and
`vxwflt voc2wav --all` on 100,000 sound blocks of 9 samples, each beside the same command on
one block of the same 900,000 samples, in interleaved rounds of this run. A figure is the
median of the rounds' time ratios (many blocks over one), with the interval that holds the
median with 85 % confidence, judged as every bench judges (bench/common/verdict.py):
UNCERTAIN when the target lies inside that interval.

usage: many_blocks.py WINE_RUN VXWFLT_EXE WORK_DIR"""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from verdict import judge, spread  # noqa: E402

BLOCKS = 100000
SAMPLES = 9
ROUNDS = 11  # as bench/common/verdict.h
TARGET = 3.0


def voice_file(path, blocks):
    """A voice file of the given sample counts, one kind-1 block at 10989 Hz each."""
    out = bytearray(b"Vantorix Voice File\x1a" + struct.pack("<HHH", 26, 0x0114, 0x111F))
    first = 0
    for n in blocks:
        body = bytes([165, 0]) + bytes((first + i) * 7 & 0xFF for i in range(n))
        out += bytes([1]) + struct.pack("<I", len(body))[:3] + body
        first += n
    out += b"\0"
    with open(path, "wb") as f:
        f.write(out)


def main():
    wine_run, exe, work = sys.argv[1:4]
    many, one = os.path.join(work, "many.voc"), os.path.join(work, "one.voc")
    voice_file(many, [SAMPLES] * BLOCKS)
    voice_file(one, [SAMPLES * BLOCKS])
    out = os.path.join(work, "many-out.wav")

    def run(args):
        t0 = time.perf_counter()
        r = subprocess.run([wine_run, exe] + args, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        t = time.perf_counter() - t0
        if r.returncode != 0:
            sys.exit("many_blocks: vxwflt %s failed (%d)" % (" ".join(args), r.returncode))
        return t

    commands = [("voc-info", lambda f: ["voc-info", f]),
                ("voc2wav --all", lambda f: ["voc2wav", f, out, "--all"])]
    print("voice files of %d sound blocks of %d samples through vxwflt, each beside one block of "
          "the same %d samples; %d interleaved rounds; ratio: median (85 %% interval) of the "
          "rounds' times, many blocks over one" % (BLOCKS, SAMPLES, BLOCKS * SAMPLES, ROUNDS))
    for name, args in commands:
        run(args(many))  # warms the caches and the Wine server
        ratios, t_many, t_one = [], [], []
        for i in range(ROUNDS):
            order = [many, one] if i % 2 == 0 else [one, many]
            times = {f: run(args(f)) for f in order}
            t_many.append(times[many])
            t_one.append(times[one])
            ratios.append(times[many] / times[one])
        median, low, high = spread(ratios)
        print("%-14s %6.2f s many, %6.2f s one   ratio %.2f (%.2f-%.2f)   %s (<= %.0f)" %
              (name, spread(t_many)[0], spread(t_one)[0], median, low, high,
               judge(median, low, high, TARGET, at_least=False), TARGET))
    for f in (many, one, out):
        if os.path.exists(f):
            os.remove(f)


if __name__ == "__main__":
    main()
