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

The control, pcm-x86control-PASS.csv, is a third process of the 32-bit DLL in every pass,
without soxr's rounds. Its shares are held against the 32-bit ones by the same rule, so that
beside each case stands what two equal builds read as in the same run: the unfiltered steps are
the same code in both builds, and there "even" is what equal speed looks like.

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


def passes(out, stem, ext, reader, arches=("x86", "x64")):
    """case -> list of (MB/s, share of the reference), one per pass, for each of arches."""
    by_arch = []
    for arch in arches:
        cases = {}
        for path in sorted(glob.glob(os.path.join(out, f"{stem}-{arch}-*.{ext}"))):
            for case, fig in reader(path).items():
                cases.setdefault(case, []).append(fig)
        by_arch.append(cases)
    return tuple(by_arch)


def compare(base, other):
    """The median share of other's passes over base's, its range, and the verdict."""
    a, b = statistics.median(base), statistics.median(other)
    ratio = b / a
    lo, hi = min(other) / max(base), max(other) / min(base)
    verdict = "faster" if ratio >= 1.0 else "even" if hi >= 1.0 else "SLOWER"
    return ratio, lo, hi, verdict


def shares_of(figs):
    return [share for _, share in figs if share > 0]


def main(argv):
    out, mb = argv[1], argv[2]
    # Each section: its title, the two builds' figures, and the control's (the PCM cases only).
    pcm_x86, pcm_x64, pcm_control = passes(out, "pcm", "csv", read_pcm,
                                           ("x86", "x64", "x86control"))
    sections = [
        ("PCM converter, input MB/s (reference: memcpy of the same buffer, a plain store or "
         "soxr's native rounds)",
         (pcm_x86, pcm_x64), pcm_control),
        (f"voice conversions, {mb} MB, MB/s (reference: a plain copy of the same file)",
         passes(out, "voc", "txt", lambda p: read_text(p, VOC, voc_figures)), {}),
        (f"ACM conversion, {mb} MB, PCM-side MB/s (reference: the bare ACM loop, in MB/s)",
         passes(out, "acm", "txt", lambda p: read_text(p, ACM, acm_figures)), {}),
    ]
    counts = {"faster": 0, "even": 0, "SLOWER": 0}
    control_counts = {"faster": 0, "even": 0, "SLOWER": 0}
    status = 0
    for title, (x86, x64), control in sections:
        print(f"\n{title}")
        print(f"{'case':34} {'32-bit':>8} {'share':>6} {'64-bit':>8} {'share':>6}  "
              f"{'64/32 of shares (range)':24} passes  {'64-bit at least as fast':24}"
              f"control: 32/32 of shares")
        if not x86 or not x64:
            print("  (no figures: a bench host failed, see its output)")
            status = 1
            continue
        for case in list(x86) + [c for c in x64 if c not in x86]:
            if case not in x86 or case not in x64:
                print(f"{case:34} only in the {'32' if case in x86 else '64'}-bit figures")
                status = 1
                continue
            base, other = shares_of(x86[case]), shares_of(x64[case])
            if not base or not other:
                print(f"{case:34} no reference figures")
                status = 1
                continue
            ratio, lo, hi, verdict = compare(base, other)
            counts[verdict] += 1
            abs_a = statistics.median(m for m, _ in x86[case])
            abs_b = statistics.median(m for m, _ in x64[case])
            spread = f"{ratio:5.2f} ({lo:.2f}-{hi:.2f})"
            line = (f"{case:34} {abs_a:8.1f} {statistics.median(base):6.2f} {abs_b:8.1f} "
                    f"{statistics.median(other):6.2f}  {spread:24} "
                    f"{len(base)}+{len(other)}    {verdict:24}")
            same = shares_of(control.get(case, []))
            if same:
                c_ratio, c_lo, c_hi, c_verdict = compare(base, same)
                control_counts[c_verdict] += 1
                line += f"{c_ratio:5.2f} ({c_lo:.2f}-{c_hi:.2f}) {c_verdict}"
            print(line.rstrip())
    print("\n64-bit DLL at least as fast as the 32-bit one: " +
          ", ".join(f"{n} {v}" for v, n in counts.items()) +
          " (even: below 1 at the median, but some pass of each build beyond the other's)")
    if sum(control_counts.values()):
        print("control, the 32-bit DLL against itself on the PCM cases it has: " +
              ", ".join(f"{n} {v}" for v, n in control_counts.items()))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
