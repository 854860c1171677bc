# Sourced by the bench scripts that run wine_bench.exe (BUILD set): soxr's rounds for the DLL's
# filtered cases come from the native benchmark run as a server, which the Windows host asks
# for a round between its own (there is no soxr for Windows here).
#
#   soxr_server_start   starts one server for one host; sets soxr_arg to the host's option
#                       (empty when the server cannot start: the filtered cases then have no
#                       figure)
#   soxr_server_stop    ends it, whether the host reached it or not
#
# The server runs on CPU soxr_cpu (the machine's last but one, VXWFLT_PCM_CPU to choose), and
# the host is run there too (VXWFLT_CPU=$soxr_cpu for tools/wine-run): the two take turns, so
# they never contend, and a CPU slower for a moment (a virtual machine's neighbours) weighs on
# both alike, as it does on a case and its reference within one process. VXWFLT_CPU=any lets
# both run anywhere.
soxr_cpu=${VXWFLT_PCM_CPU:-$(($(nproc) > 1 ? $(nproc) - 2 : 0))}
[ "${VXWFLT_CPU:-}" = any ] && soxr_cpu=any
soxr_server_start() {
    soxr_arg=
    soxr_pid=
    soxr_port_file=$(mktemp "${TMPDIR:-/tmp}/vxwflt-soxr.XXXXXX") || return 0
    rm -f "$soxr_port_file"
    if [ "$soxr_cpu" = any ]; then
        "$BUILD/native-bench/native_bench" --soxr-serve="$soxr_port_file" &
    else
        taskset -c "$soxr_cpu" "$BUILD/native-bench/native_bench" --soxr-serve="$soxr_port_file" &
    fi
    soxr_pid=$!
    # The server writes its port once it listens.
    tries=0
    while [ ! -s "$soxr_port_file" ] && [ $tries -lt 100 ] && kill -0 "$soxr_pid" 2>/dev/null; do
        sleep 0.05
        tries=$((tries + 1))
    done
    if [ -s "$soxr_port_file" ]; then
        soxr_arg=--soxr-port=$(cat "$soxr_port_file")
    else
        echo "bench: the soxr server did not start: no filtered figures for the DLL" >&2
    fi
}

soxr_server_stop() {
    if [ -n "${soxr_pid:-}" ]; then
        kill "$soxr_pid" 2>/dev/null || :
        wait "$soxr_pid" 2>/dev/null || :
    fi
    rm -f "${soxr_port_file:-}"
    soxr_pid=
}
