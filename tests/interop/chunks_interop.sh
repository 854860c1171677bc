#!/bin/sh
# Wave files that "vxwflt chunks restore" writes, read by independent tools: the chunks of a
# source with kept, counted and skipped chunks are preserved, restored into files that sox and
# a small writer of our own made (plain, odd-sized data, bytes behind the form, an odd form
# without its pad), and sox --i and ffprobe must then read each file without a complaint and
# find the samples it held before. Usage: chunks_interop.sh PATH/TO/vxwflt.exe
set -u
for tool in sox ffprobe python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (make deps installs it)"
        exit 0
    fi
done
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/chunks-interop.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

vxwflt() {
    "$root/tools/wine-run" "$exe" "$@" >vxwflt.log 2>&1 || {
        echo "FAIL: vxwflt $* failed:"
        cat vxwflt.log
        exit 1
    }
}

# The source, and hosts' files written by a tool of their own.
sox -q -n -r 22050 -b 16 -c 2 sox_stereo.wav synth 0.3 sine 440 sine 660
sox -q -n -r 11025 -b 8 -c 1 sox_odd.wav synth 1001s sine 300
python3 - <<'EOF'
import struct

def chunk(ckid, data, pad=True):
    out = ckid + struct.pack("<I", len(data)) + data
    return out + b"\0" if pad and len(data) % 2 else out

def form(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body

fmt = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8))
samples = bytes((128 + (i * 37) % 91) & 0xFF for i in range(801))
info = chunk(b"LIST", b"INFO" + chunk(b"ISBJ", b"a subject\0") + chunk(b"INAM", b"name\0"))
adtl = chunk(b"LIST", b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"cue one\0"))
disp = chunk(b"DISP", struct.pack("<I", 1) + b"a text label\0")
plst = chunk(b"plst", struct.pack("<IIII", 1, 1, 0, 100))
inst = chunk(b"inst", bytes([60, 0, 0, 0, 127, 1, 127]))
smpl = chunk(b"smpl", bytes(36))
cue = chunk(b"cue ", struct.pack("<I", 0))
with open("source.wav", "wb") as f:
    f.write(form(fmt, info, smpl, chunk(b"data", samples), disp, cue, plst, inst, adtl))
# A form whose size leaves out the pad of its odd data chunk, and a file that lacks it.
odd = b"WAVE" + fmt + chunk(b"data", samples, pad=False)
with open("own_odd_form.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(odd)) + odd)
with open("own_plain.wav", "wb") as f:
    f.write(form(fmt, chunk(b"data", samples)))
EOF
cp sox_stereo.wav sox_tail.wav
# More bytes behind the form than the kept chunks cover: the rest stays outside the form.
python3 -c 'import sys; sys.stdout.write("left behind the form by the host. " * 8)' >>sox_tail.wav

vxwflt chunks preserve source.wav store.riff
grep -q 'unknown chunks *1 ' vxwflt.log ||
    fail "preserve does not count the smpl chunk: $(cat vxwflt.log)"

for name in sox_stereo sox_odd sox_tail own_odd_form own_plain; do
    wav=$name.wav out=$name.restored.wav
    sox -V1 "$wav" -t raw "$name.before.raw" 2>/dev/null ||
        fail "$name: sox cannot read the host's file"
    cp "$wav" "$out"
    vxwflt chunks restore store.riff "$out"

    sox --i "$out" >/dev/null 2>err.txt || fail "$name: sox --i refuses the restored file"
    [ -s err.txt ] && fail "$name: sox --i complains: $(cat err.txt)"
    sox -V1 "$out" -t raw "$name.after.raw" 2>err.txt || fail "$name: sox cannot decode it"
    [ -s err.txt ] && fail "$name: sox complains while decoding: $(cat err.txt)"
    cmp -s "$name.before.raw" "$name.after.raw" ||
        fail "$name: sox finds other samples after the restore"
    ffprobe -v error -show_entries stream=codec_name,channels,sample_rate "$out" \
        >/dev/null 2>err.txt ||
        fail "$name: ffprobe refuses the restored file"
    [ -s err.txt ] && fail "$name: ffprobe complains: $(cat err.txt)"
    # The RIFF size covers the form, the kept chunks behind the host's data included.
    python3 - "$out" <<'EOF' || fail "$name: the form does not end with the kept chunks"
import struct, sys
b = open(sys.argv[1], "rb").read()
end = 8 + struct.unpack("<I", b[4:8])[0]
pos, ids = 12, []
while pos + 8 <= end:
    ckid, size = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
    ids.append(ckid)
    pos += 8 + size + (size & 1)
want = [b"LIST", b"DISP", b"plst", b"inst", b"LIST"]
sys.exit(0 if pos == end and ids[-len(want):] == want else f"chunks {ids}, end {pos} of {end}")
EOF
done

# A failure: the library's box is answered and printed, and the file is left as it was.
printf 'not a wave file' >not_wave.wav
if "$root/tools/wine-run" "$exe" chunks restore store.riff not_wave.wav >out.txt 2>err.txt; then
    fail "a restore into a file that is not a wave file succeeds"
fi
grep -q '這不是一個波型檔。' err.txt ||
    fail "the restore's message is not printed: $(cat err.txt)"
[ "$(cat not_wave.wav)" = 'not a wave file' ] || fail "the failed restore changed the file"

[ "$failures" -eq 0 ] && echo "chunks interop: every restored file reads cleanly"
[ "$failures" -eq 0 ]
