#!/usr/bin/env python3
"""Summary of the PCM converter benchmarks of one `make bench` run.

Reads the JSON of native_bench (Google Benchmark) and the CSV of wine_bench.exe and prints
each case beside its reference with the verdict the bench gave it. The figures, their spreads
and the verdicts are computed by the benches themselves, by the one rule of
bench/common/verdict.h; this script only lays them out and counts them.

    pcm_summary.py --native native.json --wine wine.csv [--wine-text wine.txt]
"""
import argparse
import csv
import json
import os
import sys

VERDICTS = {0: "PASS", 1: "FAIL", 2: "UNCERTAIN"}
TARGETS = {"memcpy": ">= 0.25 x memcpy of the source",
           "store": ">= 0.8 x memcpy of what it stores (result and copy back)",
           "soxr": ">= 3 x soxr QQ, same rate change on the same frames"}


class Figure:
    def __init__(self, target="none", error=""):
        self.target = target
        self.error = error
        self.mbps = self.ref = self.ratio = self.lo = self.hi = None
        self.verdict = ""


def number(v):
    try:
        return float(v)
    except (TypeError, ValueError):
        return None


def load_native(path):
    """Case name -> Figure from Google Benchmark's JSON; (figures, context)."""
    if not path or not os.path.exists(path):
        return {}, {}
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        print(f"summary: cannot read {path}: {e}", file=sys.stderr)
        return {}, {}
    figures = {}
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b.get("name", "")).split("/iterations:")[0]
        label = b.get("label", "")
        target = label.split("target ", 1)[1].split(",")[0] if "target " in label else "none"
        fig = Figure(target)
        if b.get("error_occurred"):
            fig.error = b.get("error_message", "error")
        else:
            fig.mbps, fig.ref = b.get("MBps"), b.get("ref_MBps")
            fig.ratio, fig.lo, fig.hi = b.get("ratio"), b.get("ratio_lo"), b.get("ratio_hi")
            fig.verdict = VERDICTS.get(int(b.get("verdict", 1)), "FAIL")
        figures[name] = fig
    return figures, data.get("context", {})


def load_wine(path):
    if not path or not os.path.exists(path):
        return {}
    figures = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            fig = Figure(row["target"], row.get("error", ""))
            if not fig.error:
                fig.mbps, fig.ref = number(row["mbps"]), number(row["ref_mbps"])
                fig.ratio, fig.lo, fig.hi = (number(row["ratio"]), number(row["ratio_lo"]),
                                             number(row["ratio_hi"]))
                fig.verdict = row["verdict"]
            figures[row["case"]] = fig
    return figures


def cells(fig, errors, label, name):
    if fig is None:
        return f"{'n/a':>9} {'':>9} {'':>20} {'':9}"
    if fig.error:
        errors.append(f"{label} {name}: {fig.error}")
        return f"{'ERROR':>9} {'':>9} {'':>20} {'':9}"
    spread = f"{fig.ratio:.2f} ({fig.lo:.2f}-{fig.hi:.2f})"
    return f"{fig.mbps:9.1f} {fig.ref:9.1f} {spread:>20} {fig.verdict:9}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native")
    ap.add_argument("--wine")
    ap.add_argument("--wine-text")
    opts = ap.parse_args()

    native, context = load_native(opts.native)
    wine = load_wine(opts.wine)
    cases = list(native) + [n for n in wine if n not in native]
    if not cases:
        print("summary: no benchmark figures were produced")
        return 1

    print("PCM converter: input MB/s (MB = 10^6 bytes), each beside its reference in "
          "interleaved rounds of the same run")
    if "pcm_source" in context:
        print(context["pcm_source"])
    print("figure: the median of the rounds' ratios to the reference, with the interval that "
          "holds it with 85 % confidence; UNCERTAIN where the target lies inside it")
    print("native: the core under Google Benchmark; DLL: wine_bench.exe timing _PCMToPCM@4 "
          "in-process under Wine; the DLL's soxr reference runs natively, its rounds alternating "
          "with the DLL's (soxr is not available for Windows here)")
    for key, text in TARGETS.items():
        print(f"  target {key}: {text}")
    print()
    head = f"{'MB/s':>9} {'ref MB/s':>9} {'ratio (85 % int.)':>20} {'verdict':9}"
    print(f"{'':<34} {'':7} {' native ':-^50}   {' DLL under Wine ':-^50}")
    print(f"{'case':<34} {'target':7} {head}   {head}")
    errors = []
    tally = {}
    for name in cases:
        n, w = native.get(name), wine.get(name)
        target = (n or w).target
        print(f"{name:<34} {target:7} {cells(n, errors, 'native', name)}   "
              f"{cells(w, errors, 'DLL', name)}".rstrip())
        for label, fig in (("native", n), ("DLL", w)):
            if fig is not None and not fig.error:
                t = tally.setdefault((label, target), {})
                t[fig.verdict] = t.get(fig.verdict, 0) + 1
            elif fig is not None:
                t = tally.setdefault((label, target), {})
                t["ERROR"] = t.get("ERROR", 0) + 1
    print()
    for (label, target), counts in sorted(tally.items()):
        text = ", ".join(f"{counts[v]} {v}" for v in ("PASS", "UNCERTAIN", "FAIL", "ERROR")
                         if v in counts)
        print(f"targets, {label}, {target}: {text}")
    if errors:
        print()
        print("cases without a figure:")
        for e in dict.fromkeys(errors):
            print(f"  {e}")
    if opts.wine_text:
        print(f"\nfull outputs: {os.path.dirname(os.path.abspath(opts.wine_text))}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
