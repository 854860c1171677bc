#!/usr/bin/env python3
"""The table of bench/x64/run: each case's 64-bit figure against the 32-bit one of the same run.

Reads pcm-ARCH-PASS.csv (wine_bench.exe), voc-ARCH-PASS.txt (voc_bench.exe) and
acm-ARCH-PASS.txt (acm_bench.exe) from the output folder, the two builds' processes having run
in alternation. Each process times every case beside its own reference (memcpy of the same
buffer, a plain store, soxr's native rounds, the plain copy of the same file, the bare ACM
loop) in interleaved rounds; a figure as a share of that reference is what one process
measures well, since the absolute figures of a process move with where its buffers land and
with what the machine does meanwhile (the memcpy reference alone moved from 23 to 39 GB/s
between processes of one run).

A process's share is the median of its rounds' own ratios (each round's case over the
reference timed beside it), as every bench prints it, not the ratio of the medians of the two
sides, which pairs no round with its neighbour. For each case and build the passes' shares are
taken; the ratio is the 64-bit median share over the 32-bit one. A case is "faster" at 1 or above, "even" below 1 where the two builds'
ranges over the passes overlap (no pass tells them apart), "SLOWER" where every 64-bit pass
is below every 32-bit one. The absolute medians are printed beside.

Usage: compare.py OUTPUT_DIR MB
"""
import csv
import glob
import os
import re
import statistics
import sys


def read_pcm(path):
    """case -> (MB/s, share of the reference)."""
    rows = {}
    try:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                if row["case"] == "memcpy" or row.get("error"):
                    continue
                rows[row["case"]] = (float(row["mbps"]), float(row["ratio"]))
    except (OSError, KeyError, ValueError):
        pass
    return rows


VOC = re.compile(r"^(wav2voc|voc2wav)\s+([\d.]+) MB/s\s+plain copy\s+[\d.]+ MB/s\s+ratio ([\d.]+)")
ACM = re.compile(r"^(PCM to IMA ADPCM|IMA ADPCM to PCM)\s+(\d.*)$")


def voc_figures(m):
    return (float(m.group(2)), float(m.group(3)))


def acm_figures(m):
    # DLL seconds, bare loop seconds, overhead %, DLL MB/s; the bracketed spreads are left out.
    nums = re.findall(r"-?\d+(?:\.\d+)?", re.sub(r"\([^)]*\)", " ", m.group(2)))
    overhead, mbps = float(nums[2]), float(nums[3])
    return (mbps, 1 / (1 + overhead / 100))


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


def passes(out, stem, ext, reader):
    """case -> list of (MB/s, reference MB/s), one per pass, for each build."""
    by_arch = {}
    for arch in ("x86", "x64"):
        cases = {}
        for path in sorted(glob.glob(os.path.join(out, f"{stem}-{arch}-*.{ext}"))):
            for case, fig in reader(path).items():
                cases.setdefault(case, []).append(fig)
        by_arch[arch] = cases
    return by_arch["x86"], by_arch["x64"]


def main(argv):
    out, mb = argv[1], argv[2]
    sections = [
        ("PCM converter, input MB/s (reference: memcpy of the same buffer, a plain store or "
         "soxr's native rounds)",
         passes(out, "pcm", "csv", read_pcm), "ref"),
        (f"voice conversions, {mb} MB, MB/s (reference: a plain copy of the same file)",
         passes(out, "voc", "txt", lambda p: read_text(p, VOC, voc_figures)), "copy"),
        (f"ACM conversion, {mb} MB, PCM-side MB/s (reference: the bare ACM loop, in MB/s)",
         passes(out, "acm", "txt", lambda p: read_text(p, ACM, acm_figures)), "bare loop"),
    ]
    counts = {"faster": 0, "even": 0, "SLOWER": 0}
    status = 0
    for title, (x86, x64), ref in sections:
        print(f"\n{title}")
        print(f"{'case':34} {'32-bit':>8} {'share':>6} {'64-bit':>8} {'share':>6}  "
              f"{'64/32 of shares (range)':24} passes  64-bit at least as fast")
        if not x86 or not x64:
            print("  (no figures: a bench host failed, see its output)")
            status = 1
            continue
        for case in list(x86) + [c for c in x64 if c not in x86]:
            if case not in x86 or case not in x64:
                print(f"{case:34} only in the {'32' if case in x86 else '64'}-bit figures")
                status = 1
                continue
            shares = {}
            for arch, figs in (("x86", x86[case]), ("x64", x64[case])):
                shares[arch] = [share for _, share in figs if share > 0]
            if not shares["x86"] or not shares["x64"]:
                print(f"{case:34} no reference figures")
                status = 1
                continue
            a, b = statistics.median(shares["x86"]), statistics.median(shares["x64"])
            ratio = b / a
            lo = min(shares["x64"]) / max(shares["x86"])
            hi = max(shares["x64"]) / min(shares["x86"])
            verdict = "faster" if ratio >= 1.0 else "even" if hi >= 1.0 else "SLOWER"
            counts[verdict] += 1
            abs_a = statistics.median(m for m, _ in x86[case])
            abs_b = statistics.median(m for m, _ in x64[case])
            spread = f"{ratio:5.2f} ({lo:.2f}-{hi:.2f})"
            print(f"{case:34} {abs_a:8.1f} {a:6.2f} {abs_b:8.1f} {b:6.2f}  {spread:24} "
                  f"{len(shares['x86'])}+{len(shares['x64'])}    {verdict}")
    print("\n64-bit DLL at least as fast as the 32-bit one: " +
          ", ".join(f"{n} {v}" for v, n in counts.items()) +
          " (even: below 1 at the median, but some pass of each build beyond the other's)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
