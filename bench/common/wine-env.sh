# Sourced by every bench script that runs programs under Wine (BUILD and root set).
#
# The benches run in a prefix of their own, its wineserver on one CPU (VXWFLT_CPU, the
# machine's last by default), and each program whose timed work includes the library's dialogs
# runs on that CPU too; the PCM hosts, which make no window calls, take turns with their soxr
# server on another (bench/common/soxr-server.sh), and the prefix's own system programs run
# anywhere. VXWFLT_CPU=any lets everything run anywhere. Every window call of the
# library's dialogs is a round trip to the server; on a virtual machine, waking a server that
# sleeps on another, idle CPU costs several times the call itself, and how often that happens
# depends on what else the machine runs, so a dialog's cost swung fivefold from run to run. On
# one CPU the round trip is a switch between two processes, as on a desktop, and the figures
# measure the library.
: "${VXWFLT_WINEPREFIX:=$BUILD/bench-wineprefix}"
export VXWFLT_WINEPREFIX
if [ -z "${VXWFLT_CPU:-}" ]; then
    VXWFLT_CPU=$(($(nproc) - 1))
    export VXWFLT_CPU
    if [ "$VXWFLT_WINEPREFIX" = "$BUILD/bench-wineprefix" ]; then
        # A server keeps the CPUs of whatever started it: each prefix's server is started here,
        # on its CPU, kept until this script ends, and its system programs are started by a
        # program that runs anywhere.
        for bench_arch in x86 x64; do
            bench_prefix=$BUILD/bench-wineprefix
            [ "$bench_arch" = x64 ] && bench_prefix=${bench_prefix}64
            VXWFLT_ARCH=$bench_arch VXWFLT_CPU=any "$root/tools/wine-run" cmd /c exit 0 \
                >/dev/null 2>&1 || :
            WINEPREFIX=$bench_prefix wineserver -k 2>/dev/null || :
            WINEPREFIX=$bench_prefix wineserver -w 2>/dev/null || :
            WINEPREFIX=$bench_prefix taskset -c "$VXWFLT_CPU" wineserver -p 2>/dev/null || :
            VXWFLT_ARCH=$bench_arch VXWFLT_CPU=any "$root/tools/wine-run" cmd /c exit 0 \
                >/dev/null 2>&1 || :
        done
        trap 'for p in "$BUILD/bench-wineprefix" "$BUILD/bench-wineprefix64"; do
                  WINEPREFIX=$p wineserver -k 2>/dev/null || :
              done' EXIT
    fi
fi
