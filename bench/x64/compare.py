#!/usr/bin/env python3
"""The table of bench/x64/run: each case's 64-bit figure against the 32-bit one of the same run.

Reads pcm-x86.csv and pcm-x64.csv (wine_bench.exe), voc-*.txt (voc_bench.exe) and acm-*.txt
(acm_bench.exe) from the output folder. A case is met when the 64-bit DLL is at least as fast
as the 32-bit one at the median; each figure keeps its own reference of the same run and build
(memcpy, the plain copy, the bare ACM loop) beside it, and the "of ref" column gives the 64/32
ratio of the figures as shares of those references.

Usage: compare.py OUTPUT_DIR MB
"""
import csv
import os
import re
import sys


def read_pcm(path):
    """case -> (MB/s, reference MB/s, low, high): the median with its quartiles, where given."""
    rows = {}
    try:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                if row["case"] == "memcpy" or row.get("error"):
                    continue
                mbps = float(row["mbps"])
                ref = float(row.get("ref_mbps") or row.get("memcpy_mbps") or 0)
                lo = float(row.get("mbps_lo") or mbps)
                hi = float(row.get("mbps_hi") or mbps)
                rows[row["case"]] = (mbps, ref, lo, hi)
    except (OSError, KeyError, ValueError):
        pass
    return rows


VOC = re.compile(r"^(wav2voc|voc2wav)\s+([\d.]+) MB/s\s+plain copy\s+([\d.]+) MB/s")
ACM = re.compile(r"^(PCM to IMA ADPCM|IMA ADPCM to PCM)\s+(\d.*)$")


def voc_figures(m):
    mbps = float(m.group(2))
    return (mbps, float(m.group(3)), mbps, mbps)


def acm_figures(m):
    # DLL seconds, bare loop seconds, overhead, DLL MB/s; the bracketed spreads are left out.
    nums = [float(x) for x in re.findall(r"\d+(?:\.\d+)?", re.sub(r"\([^)]*\)", " ", m.group(2)))]
    dll_s, bare_s, mbps = nums[0], nums[1], nums[3]
    return (mbps, mbps * dll_s / bare_s, mbps, mbps)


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
        ("PCM converter, input MB/s (reference: the case's own of the same run, memcpy, a plain "
         "store or soxr's native rounds)",
         read_pcm(p("pcm-x86.csv")), read_pcm(p("pcm-x64.csv")), "ref"),
        (f"voice conversions, {mb} MB, MB/s (reference: a plain copy of the same file)",
         read_text(p("voc-x86.txt"), VOC, voc_figures),
         read_text(p("voc-x64.txt"), VOC, voc_figures),
         "copy"),
        (f"ACM conversion, {mb} MB, PCM-side MB/s (reference: the bare ACM loop, in MB/s)",
         read_text(p("acm-x86.txt"), ACM, acm_figures),
         read_text(p("acm-x64.txt"), ACM, acm_figures),
         "bare loop"),
    ]
    counts = {"met": 0, "within spread": 0, "MISSED": 0}
    status = 0
    for title, x86, x64, ref in sections:
        print(f"\n{title}")
        print(f"{'case':36} {'32-bit':>9} {'(' + ref + ')':>12} {'64-bit':>9} "
              f"{'(' + ref + ')':>12} {'64/32':>6} {'of ref':>6}  64-bit at least as fast")
        if not x86 or not x64:
            print("  (no figures: a bench host failed, see its output)")
            status = 1
            continue
        for case in list(x86) + [c for c in x64 if c not in x86]:
            if case not in x86 or case not in x64:
                print(f"{case:36} only in the {'32' if case in x86 else '64'}-bit figures")
                status = 1
                continue
            (a, ra, alo, ahi), (b, rb, blo, bhi) = x86[case], x64[case]
            ratio = b / a if a > 0 else float("inf")
            # Below 1 with overlapping quartiles, the two cannot be told apart in this run.
            verdict = "met" if ratio >= 1.0 else "within spread" if bhi >= alo else "MISSED"
            counts[verdict] += 1
            # The same ratio with each figure taken as a share of its own build's reference:
            # where the platform's own code (the ACM codec, file I/O) is slower under wine64,
            # this shows what is left for the library.
            of_ref = (b / rb) / (a / ra) if a > 0 and ra > 0 and rb > 0 else float("nan")
            print(f"{case:36} {a:9.1f} {ra:12.1f} {b:9.1f} {rb:12.1f} {ratio:6.2f} {of_ref:6.2f}  "
                  f"{verdict}")
    print("\n64-bit DLL at least as fast as the 32-bit one: " +
          ", ".join(f"{n} {v}" for v, n in counts.items()) +
          " (within spread: slower at the median, the quartiles overlapping)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
