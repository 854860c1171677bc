#!/usr/bin/env python3
"""The table of bench/x64/run: each case's 64-bit figure against the 32-bit one of the same run.

Reads pcm-x86.csv and pcm-x64.csv (wine_bench.exe), voc-*.txt (voc_bench.exe) and acm-*.txt
(acm_bench.exe) from the output folder. A case is met when the 64-bit DLL is at least as fast
as the 32-bit one; each figure keeps its own reference of the same run (memcpy, the plain copy,
the bare ACM loop) beside it, so that a slow moment of the machine shows in both columns.

Usage: compare.py OUTPUT_DIR MB
"""
import csv
import os
import re
import sys


def read_pcm(path):
    rows = {}
    try:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                if row["case"] != "memcpy" and not row["error"]:
                    rows[row["case"]] = (float(row["mbps"]), float(row["memcpy_mbps"]))
    except (OSError, KeyError, ValueError):
        pass
    return rows


VOC = re.compile(r"^(wav2voc|voc2wav)\s+([\d.]+) MB/s\s+plain copy\s+([\d.]+) MB/s")
ACM = re.compile(r"^(PCM to IMA ADPCM|IMA ADPCM to PCM)\s+([\d.]+)\s+\(\s*[\d.]+\)\s+([\d.]+)\s+"
                 r"\(\s*[\d.]+\)\s+[\d.]+%\s+([\d.]+)")


def read_text(path, pattern, value):
    rows = {}
    try:
        with open(path, errors="replace") as f:
            for line in f:
                m = pattern.match(line.strip())
                if m:
                    rows[m.group(1)] = value(m)
    except OSError:
        pass
    return rows


def main(argv):
    out, mb = argv[1], argv[2]
    p = lambda name: os.path.join(out, name)
    sections = [
        ("PCM converter, input MB/s (reference: memcpy of the same run and build)",
         read_pcm(p("pcm-x86.csv")), read_pcm(p("pcm-x64.csv")), "memcpy"),
        (f"voice conversions, {mb} MB, MB/s (reference: a plain copy of the same file)",
         read_text(p("voc-x86.txt"), VOC, lambda m: (float(m.group(2)), float(m.group(3)))),
         read_text(p("voc-x64.txt"), VOC, lambda m: (float(m.group(2)), float(m.group(3)))),
         "copy"),
        (f"ACM conversion, {mb} MB, PCM-side MB/s (reference: the bare ACM loop, in MB/s)",
         read_text(p("acm-x86.txt"), ACM,
                   lambda m: (float(m.group(4)), float(m.group(4)) * float(m.group(2)) /
                              float(m.group(3)))),
         read_text(p("acm-x64.txt"), ACM,
                   lambda m: (float(m.group(4)), float(m.group(4)) * float(m.group(2)) /
                              float(m.group(3)))),
         "bare loop"),
    ]
    met = missed = 0
    status = 0
    for title, x86, x64, ref in sections:
        print(f"\n{title}")
        print(f"{'case':36} {'32-bit':>9} {'(' + ref + ')':>12} {'64-bit':>9} "
              f"{'(' + ref + ')':>12} {'64/32':>6}  64-bit at least as fast")
        if not x86 or not x64:
            print("  (no figures: a bench host failed, see its output)")
            status = 1
            continue
        for case in list(x86) + [c for c in x64 if c not in x86]:
            if case not in x86 or case not in x64:
                print(f"{case:36} only in the {'32' if case in x86 else '64'}-bit figures")
                status = 1
                continue
            (a, ra), (b, rb) = x86[case], x64[case]
            ratio = b / a if a > 0 else float("inf")
            ok = ratio >= 1.0
            met += ok
            missed += not ok
            print(f"{case:36} {a:9.1f} {ra:12.1f} {b:9.1f} {rb:12.1f} {ratio:6.2f}  "
                  f"{'met' if ok else 'MISSED'}")
    print(f"\n64-bit DLL at least as fast as the 32-bit one: {met} cases met, {missed} missed")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
