#!/bin/sh
# Wave files written by the voice import, read by independent tools: sox and ffprobe must
# accept them without a complaint, report the format they declare, and sox and ffmpeg must
# decode exactly the voice file's sample data. The files come from the Wine suite's
# VocInterop test, which leaves each wave file, its expected samples and a manifest line
# (name, channels, rate, bits) in the folder named by VXWFLT_INTEROP_OUT.
# Usage: voc_interop.sh WINE_TESTS_EXE
set -u
for tool in sox ffprobe ffmpeg; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (make deps installs it)"
        exit 0
    fi
done
tests=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

VXWFLT_INTEROP_OUT="Z:$(printf '%s' "$out" | tr / '\\')" \
    "$root/tools/wine-run" "$tests" --gtest_filter='VocInterop.*' || fail "the Wine test failed"
[ -s "$out/manifest.txt" ] || { echo "FAIL: no wave files were written"; exit 1; }

# Fails when the value a tool reports differs from the expected one.
same() {
    [ "$2" = "$3" ] || fail "$1: $4 is '$2', expected '$3'"
}

while read -r name channels rate bits; do
    wav="$out/$name.wav" raw="$out/$name.raw"
    if [ "$bits" = 8 ]; then
        encoding=unsigned ffformat=u8 codec=pcm_u8
    else
        encoding=signed ffformat=s16le codec=pcm_s16le
    fi
    frames=$(($(wc -c <"$raw") / (channels * bits / 8)))

    sox --i "$wav" >/dev/null 2>"$out/err" || fail "$name: sox --i refuses the file"
    [ -s "$out/err" ] && fail "$name: sox --i complains: $(cat "$out/err")"
    same "$name" "$(sox --i -c "$wav" 2>/dev/null)" "$channels" "sox's channel count"
    same "$name" "$(sox --i -r "$wav" 2>/dev/null)" "$rate" "sox's rate"
    same "$name" "$(sox --i -b "$wav" 2>/dev/null)" "$bits" "sox's sample width"
    same "$name" "$(sox --i -s "$wav" 2>/dev/null)" "$frames" "sox's sample count"
    sox -V1 "$wav" -t raw -e "$encoding" -b "$bits" -L "$out/$name.sox" 2>"$out/err" ||
        fail "$name: sox cannot decode the file"
    [ -s "$out/err" ] && fail "$name: sox complains while decoding: $(cat "$out/err")"
    cmp -s "$out/$name.sox" "$raw" || fail "$name: sox decodes other samples than the voice file's"

    info=$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate \
        -of default=noprint_wrappers=1 "$wav" 2>"$out/err") || fail "$name: ffprobe refuses the file"
    [ -s "$out/err" ] && fail "$name: ffprobe complains: $(cat "$out/err")"
    same "$name" "$(echo "$info" | sed -n 's/^codec_name=//p')" "$codec" "ffprobe's codec"
    same "$name" "$(echo "$info" | sed -n 's/^channels=//p')" "$channels" "ffprobe's channel count"
    same "$name" "$(echo "$info" | sed -n 's/^sample_rate=//p')" "$rate" "ffprobe's rate"
    ffmpeg -v error -nostdin -i "$wav" -f "$ffformat" -y "$out/$name.ff" 2>"$out/err" ||
        fail "$name: ffmpeg cannot decode the file"
    [ -s "$out/err" ] && fail "$name: ffmpeg complains: $(cat "$out/err")"
    cmp -s "$out/$name.ff" "$raw" || fail "$name: ffmpeg decodes other samples than the voice file's"
done <"$out/manifest.txt"

[ "$failures" -eq 0 ]
