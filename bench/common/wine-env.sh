# Sourced by every bench script that runs programs under Wine (BUILD and root set).
#
# The benches run in a prefix of their own, and each program whose timed work includes the
# library's dialogs runs with its wineserver on one CPU (VXWFLT_CPU, the machine's last by
# default; VXWFLT_CPU=any lets them run anywhere; the PCM hosts, which make no window calls,
# run anywhere). Every
# window call of the library's dialogs is a round trip to the server; on a virtual machine,
# waking a server that sleeps on another, idle CPU costs several times the call itself, and how
# often that happens depends on what else the machine runs, so a dialog's cost swung fivefold
# from run to run. On one CPU the round trip is a switch between two processes, as on a
# desktop, and the figures measure the library.
: "${VXWFLT_WINEPREFIX:=$BUILD/bench-wineprefix}"
export VXWFLT_WINEPREFIX
if [ -z "${VXWFLT_CPU:-}" ]; then
    VXWFLT_CPU=$(($(nproc) - 1))
    export VXWFLT_CPU
    # A server left running from an earlier bench keeps the CPUs it started on: stopped here,
    # the first program of this run starts it again on its own CPU. Only the benches' own
    # prefixes are stopped.
    for bench_prefix in "$BUILD/bench-wineprefix" "$BUILD/bench-wineprefix64"; do
        if [ "$VXWFLT_WINEPREFIX" = "$BUILD/bench-wineprefix" ] && [ -d "$bench_prefix" ]; then
            WINEPREFIX=$bench_prefix wineserver -k 2>/dev/null || :
            WINEPREFIX=$bench_prefix wineserver -w 2>/dev/null || :
        fi
    done
fi
