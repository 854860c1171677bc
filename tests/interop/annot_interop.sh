#!/bin/sh
# Annotations rewritten by the library in wave files that other programs wrote: ffmpeg's and
# libsndfile's LIST INFO chunks keep all their other items through description changes (added,
# replaced, removed), the samples stay as they were, and every file the library rewrote is read
# by sox and ffprobe without a complaint. The library is driven through the command-line host
# (vxwflt.exe annot set / show) under Wine.
# Usage: annot_interop.sh VXWFLT_EXE
set -u
for tool in sox ffprobe ffmpeg sndfile-metadata-set sndfile-metadata-get; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (make deps installs it)"
        exit 0
    fi
done
exe=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The host under Wine, on files of the current folder; its stdout is the function's.
vx() {
    "$root/tools/wine-run" "$exe" annot "$@" 2>err.txt
    rc=$?
    [ $rc -eq 0 ] || fail "vxwflt annot $*: exit $rc: $(cat err.txt)"
    return $rc
}

# What another program reads of a file: sox and ffprobe without a word on stderr.
readable() {
    sox --i "$1" >/dev/null 2>err.txt || fail "$1 ($2): sox --i refuses it"
    [ -s err.txt ] && fail "$1 ($2): sox --i complains: $(cat err.txt)"
    ffprobe -v error "$1" >/dev/null 2>err.txt || fail "$1 ($2): ffprobe refuses it"
    [ -s err.txt ] && fail "$1 ($2): ffprobe complains: $(cat err.txt)"
}

# The INFO items as ffprobe reads them, the subject left out; and the samples.
items() {
    ffprobe -v error -show_entries format_tags -of default=noprint_wrappers=1 "$1" |
        grep -iv -e '^TAG:ISBJ=' -e '^TAG:subject=' | sort
}
samples() {
    sox "$1" -t raw - 2>/dev/null | cksum
}
shown() {
    vx show "$1" | tr -d '\r' | sed -n "s/^$2 *//p"
}

# A picture for the label-and-picture round: 1 bit, 8 x 2.
printf 'BM\106\000\000\000\000\000\000\000\076\000\000\000' >pic.bmp
printf '\050\000\000\000\010\000\000\000\002\000\000\000\001\000\001\000' >>pic.bmp
printf '\000\000\000\000\010\000\000\000\023\013\000\000\023\013\000\000' >>pic.bmp
printf '\000\000\000\000\000\000\000\000\000\000\000\000\377\377\377\000' >>pic.bmp
printf '\245\000\000\000\132\000\000\000' >>pic.bmp

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=0.3" -ac 1 -ar 8000 \
    -metadata title="A title" -metadata comment="A comment" -metadata artist="An artist" \
    -y ffmpeg.wav || fail "ffmpeg cannot write its file"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=660:duration=0.3" -ac 2 -ar 11025 \
    -metadata title="Another title" -metadata ISBJ="ffmpeg's subject" -metadata comment="c" \
    -y ffmpeg-subject.wav || fail "ffmpeg cannot write its file with a subject"
sox -n -r 8000 -c 1 -b 16 plain.wav synth 0.3 sine 440 || fail "sox cannot write its file"
sndfile-metadata-set --str-title "A title" --str-comment "A comment" --str-artist "An artist" \
    --str-date 2024 plain.wav libsndfile.wav >/dev/null || fail "sndfile-metadata-set failed"
sndfile-metadata-set --bext-description "broadcast" --str-title "Bext title" plain.wav \
    libsndfile-bext.wav >/dev/null || fail "sndfile-metadata-set failed with bext"

for f in ffmpeg.wav ffmpeg-subject.wav libsndfile.wav libsndfile-bext.wav; do
    [ -s "$f" ] || continue
    before=$(items "$f")
    sound=$(samples "$f")
    [ -n "$before" ] || fail "$f: no INFO items to keep"
    for description in "Set by the library" "A longer description, set a second time" ""; do
        vx set "$f" --description "$description" >/dev/null
        readable "$f" "description '$description'"
        [ "$(items "$f")" = "$before" ] ||
            fail "$f: the other items changed with description '$description': $(items "$f")"
        [ "$(samples "$f")" = "$sound" ] || fail "$f: the samples changed"
        expected=${description:-(none)}
        [ "$(shown "$f" description)" = "$expected" ] ||
            fail "$f: the description reads '$(shown "$f" description)', not '$expected'"
    done
    vx set "$f" --label "A label" --picture pic.bmp >/dev/null
    readable "$f" "label and picture"
    [ "$(shown "$f" label)" = "A label" ] || fail "$f: the label did not come back"
    vx show "$f" --picture back.bmp >/dev/null
    cmp -s pic.bmp back.bmp || fail "$f: the picture did not come back"
    vx set "$f" --label "" --no-picture >/dev/null
    readable "$f" "label and picture removed"
    [ "$(items "$f")" = "$before" ] || fail "$f: the other items changed with the label"
    [ "$(samples "$f")" = "$sound" ] || fail "$f: the samples changed with the label"
done

# libsndfile reads its own items back from the rewritten file.
got=$(sndfile-metadata-get --str-title --str-comment --str-artist libsndfile.wav 2>&1)
for want in "A title" "A comment" "An artist"; do
    echo "$got" | grep -q "$want" || fail "libsndfile no longer reads '$want': $got"
done

[ "$failures" -eq 0 ]
