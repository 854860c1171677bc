#!/usr/bin/env python3
"""Summary of the PCM converter benchmarks of one `make bench` run.

Reads the JSON of native_bench (Google Benchmark, medians of the repetitions) and the CSV of
wine_bench.exe, and prints each case beside its reference with PASS or FAIL against the
targets: at least 0.25 x memcpy of the same buffer for the unfiltered steps, at least 3 x
soxr's quick mode halving the same buffer for the filtered 16-bit decimation by 2. Every
figure is computed here from the measured numbers; nothing is assumed.

    pcm_summary.py --native native.json --wine wine.csv [--wine-text wine.txt]
    pcm_summary.py --soxr-args native.json   # options that hand soxr's figures to wine_bench
"""
import argparse
import csv
import json
import os
import sys

MEMCPY_TARGET = 0.25
SOXR_TARGET = 3.0
# A filtered decimation case "filtered_dec2/<layout>[/noise]" is held against soxr at its best
# on the same buffer in this run: the fastest of soxr timed in the case's own iterations,
# "soxr_qq_halve/<layout>[/noise]" (a reused resampler) and its "/oneshot" variant.
FILTERED_DEC2 = "filtered_dec2/"
SOXR_PREFIX = "soxr_qq_halve/"


class Figure:
    def __init__(self, mbps=None, memcpy=None, target="none", error="", soxr=None):
        self.mbps = mbps
        self.memcpy = memcpy
        self.target = target
        self.error = error
        self.soxr = soxr  # soxr timed in the same iterations, native only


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
        name = b.get("run_name", b.get("name", ""))
        if name.endswith("/manual_time"):
            name = name[: -len("/manual_time")]
        label = b.get("label", "")
        target = label.rsplit("target ", 1)[1] if "target " in label else "none"
        if b.get("error_occurred"):
            figures.setdefault(name, Figure(target=target, error=b.get("error_message", "error")))
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        mbps = b.get("bytes_per_second", 0.0) / 1e6
        figures[name] = Figure(mbps, b.get("memcpy_MBps"), target, soxr=b.get("soxr_MBps"))
    return figures, data.get("context", {})


def load_wine(path):
    if not path or not os.path.exists(path):
        return {}
    figures = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            name = row["case"]
            if row.get("error"):
                figures[name] = Figure(target=row["target"], error=row["error"])
            else:
                figures[name] = Figure(float(row["mbps"]), float(row["memcpy_mbps"]), row["target"])
    return figures


def soxr_reference(native, case):
    """soxr's fastest figure halving the same buffer as this case, in MB/s, or None."""
    layout = case[len(FILTERED_DEC2):]
    found = []
    own = native.get(case)
    if own and not own.error and own.soxr:
        found.append(own.soxr)
    for name in (SOXR_PREFIX + layout, SOXR_PREFIX + layout + "/oneshot"):
        fig = native.get(name)
        if fig and not fig.error and fig.mbps:
            found.append(fig.mbps)
    return max(found) if found else None


def soxr_args(native):
    args = []
    for option, layout in (("mono", "16bit_mono"), ("stereo", "16bit_stereo"),
                           ("mono-noise", "16bit_mono/noise"),
                           ("stereo-noise", "16bit_stereo/noise")):
        mbps = soxr_reference(native, FILTERED_DEC2 + layout)
        if mbps:
            args.append(f"--soxr-{option}={mbps:.3f}")
    return " ".join(args)


def fmt(value, width, digits=1):
    return f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}"


def emit(line):
    print(line.rstrip())


def verdict(ok):
    return "PASS" if ok else "FAIL"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native")
    ap.add_argument("--wine")
    ap.add_argument("--wine-text")
    ap.add_argument("--soxr-args")
    opts = ap.parse_args()

    if opts.soxr_args:
        print(soxr_args(load_native(opts.soxr_args)[0]))
        return 0

    native, context = load_native(opts.native)
    wine = load_wine(opts.wine)
    cases = [n for n in native if n != "memcpy" and not n.startswith(SOXR_PREFIX)]
    cases += [n for n in wine if n != "memcpy" and n not in cases]
    if not cases:
        print("summary: no benchmark figures were produced")
        return 1

    print("PCM converter: input MB/s (MB = 10^6 bytes), each beside its reference of the same run")
    if "pcm_source" in context:
        print(context["pcm_source"])
    print(f"native: Google Benchmark, median of 3 repetitions; DLL: wine_bench.exe timing "
          f"_PCMToPCM@4 in-process under Wine, median of 3 batches")
    print("memcpy: the same source bytes, timed in the same iterations as the case (warm)")
    for label, figs in (("native", native), ("DLL", wine)):
        m = figs.get("memcpy")
        if m and not m.error:
            print(f"memcpy alone, {label}: {m.mbps:.1f} MB/s")
    print()

    cell_head = f"{'MB/s':>9} {'memcpy':>9} {'ratio':>6} {'':4}"
    emit(f"{'':<34} {' native ':-^31}   {' DLL under Wine ':-^31}")
    emit(f"{'case':<34} {cell_head}   {cell_head}")
    tally = {"native": [0, 0], "DLL": [0, 0]}
    errors = []

    def cells(label, fig, name):
        if fig is None:
            return f"{'n/a':>9} {'':>9} {'':>6} {'':4}"
        if fig.error:
            errors.append(f"{label} {name}: {fig.error}")
            return f"{'ERROR':>9} {'':>9} {'':>6} {'':4}"
        ratio = fig.mbps / fig.memcpy if fig.memcpy else None
        mark = "-"
        if fig.target == "memcpy" and ratio is not None:
            ok = ratio >= MEMCPY_TARGET
            tally[label][0] += ok
            tally[label][1] += 1
            mark = verdict(ok)
        return f"{fmt(fig.mbps, 9)} {fmt(fig.memcpy, 9)} {fmt(ratio, 6, 3)} {mark:4}"

    for name in cases:
        emit(f"{name:<34} {cells('native', native.get(name), name)}   "
             f"{cells('DLL', wine.get(name), name)}")

    soxr_cases = [n for n in cases
                  if (native.get(n) or wine.get(n)).target == "soxr"]
    soxr_tally = {"native": [0, 0], "DLL": [0, 0]}
    if soxr_cases:
        print()
        print(f"Filtered 16-bit decimation by 2 against soxr QQ halving the same buffer, target "
              f">= {SOXR_TARGET:g} x; soxr at its best in this run: the fastest of soxr timed in "
              f"the case's own iterations, a reused resampler and soxr_oneshot.")
        print("soxr is not available for Windows here: the DLL is held against the native soxr "
              "figure of this run.")
        emit(f"{'':<34} {'':>9} {' native ':-^21}   {' DLL under Wine ':-^21}")
        emit(f"{'case':<34} {'soxr MB/s':>9} {'MB/s':>9} {'x soxr':>6} {'':4}   "
             f"{'MB/s':>9} {'x soxr':>6}")
        for name in soxr_cases:
            ref = soxr_reference(native, name)
            row = f"{name:<34} {fmt(ref, 9)}"
            for label, figs in (("native", native), ("DLL", wine)):
                fig = figs.get(name)
                if fig is None or fig.error or ref is None:
                    text = "n/a" if fig is None or ref is None else "ERROR"
                    row += f" {text:>9} {'':>6} {'':4}"
                else:
                    times = fig.mbps / ref
                    ok = times >= SOXR_TARGET
                    soxr_tally[label][0] += ok
                    soxr_tally[label][1] += 1
                    row += f" {fmt(fig.mbps, 9)} {fmt(times, 6, 2)} {verdict(ok):4}"
                if label == "native":
                    row += "  "
            emit(row)

    print()
    for label in ("native", "DLL"):
        p, n = tally[label]
        sp, sn = soxr_tally[label]
        print(f"targets, {label}: unfiltered >= {MEMCPY_TARGET:g} x memcpy: {p}/{n} pass; "
              f"filtered 16-bit decimation by 2 >= {SOXR_TARGET:g} x soxr QQ: {sp}/{sn} pass")
    if errors:
        print()
        print("cases without a figure:")
        seen = set()
        for e in errors:
            if e not in seen:
                seen.add(e)
                print(f"  {e}")
    if opts.wine_text:
        print(f"\nfull outputs: {os.path.dirname(os.path.abspath(opts.wine_text))}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
