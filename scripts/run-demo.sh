#!/usr/bin/env bash
# The demo: a simulated printer of the range, registered as the status monitor's installation
# and the spooler would have it, in a folder of the project (BUILD_DIR/demo: its own registry,
# runtime folder and spooler database), the status monitor polling it, and the Tool Box for it.
#
#   scripts/run-demo.sh BUILD_DIR [ARGUMENTS...]
#
# The Tool Box starts as `vntoolbox /P:"Varnel C210 Demo" ARGUMENTS...`, so `--tour DIR` (and
# Qt's own options) pass through. Arguments with "/P:" or "/G:" replace the "/P:" of the demo:
# `make run ARGS="/G:C210 /T:2 /D:130"`. Without a display the Tool Box runs on a virtual X
# display (Xvfb). Every process the demo started ends with it.
set -euo pipefail

build_dir=${1:-build}
shift || true
bin=$(cd "$build_dir/bin" && pwd)
demo=$(cd "$build_dir" && pwd)/demo

queue="Varnel C210 Demo"
driver="Varnel C210 Color Laser PCL6"
model="C210"
port_name="IP_127.0.0.1"
language=${VN_DEMO_LANGUAGE:-1033}
scenario=$(cd "$(dirname "$0")/.." && pwd)/printersim/scenarios/office-wired.json

for program in vntoolbox vnstatmon vnprintersim vnreg vnspool libvnsrm.so libvnstatwin.so; do
    if [[ ! -e "$bin/$program" ]]; then
        echo "run-demo: $bin/$program is missing; build first (make run does)" >&2
        exit 1
    fi
done

mkdir -p "$demo/registry" "$demo/run" "$demo/printer" "$demo/help" "$demo/jobs"
chmod 700 "$demo/run"
# The service charts and engine-check sounds the installation provides beside the monitor.
"$(dirname "$0")/demo-files.sh" "$demo"
export VN_REGISTRY_DIR="$demo/registry"
export VN_RUNTIME_DIR="$demo/run"
export VN_SPOOLER=local
export VN_SPOOLER_DB="$demo/spooler.json"
export VN_BIN_DIR="$bin"
export VN_SRM_DIR="$bin"
export VN_MONITOR_POLL_MS=${VN_MONITOR_POLL_MS:-2000}

# The printer, the display and the monitor run in sessions of their own: Ctrl+C reaches the
# Tool Box alone, which ends while its display and monitor are still there; cleanup() stops them
# after it.
pids=()
# A process that ended but was not reaped yet counts as gone.
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    [[ ${stat##*) } != Z* ]]
}
# Sends TERM to the processes given, waits up to GRACE tenths of a second (default 50) for them
# to end, then kills them.
stop() {
    local pid alive
    for pid in "$@"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for _ in $(seq "${GRACE:-50}"); do
        alive=0
        for pid in "$@"; do
            running "$pid" && alive=1
        done
        (( alive )) || return 0
        sleep 0.1
    done
    for pid in "$@"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
}
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    # The Tool Box first: it gives the sibling queue its support back, and while it runs its
    # status-manager library would start a stopped monitor again.
    # It closes its window by itself within ten seconds of the signal.
    [[ -n "${toolbox:-}" ]] && GRACE=120 stop "$toolbox"
    # The monitor may have been started by the library: its lock file names it.
    local monitor=
    if [[ -f "$demo/run/vnstatmon.lock" ]]; then
        monitor=$(tr -dc '0-9' < "$demo/run/vnstatmon.lock" || true)
    fi
    stop "${pids[@]}" $monitor
    wait 2>/dev/null || true
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A monitor left over from an earlier run would still watch the old printer.
if [[ -f "$demo/run/vnstatmon.lock" ]]; then
    old=$(tr -dc '0-9' < "$demo/run/vnstatmon.lock" || true)
    [[ -n "$old" ]] && kill -TERM "$old" 2>/dev/null || true
    sleep 0.5
fi

# The printer, on a free port of the loopback interface.
rm -f "$demo/printer/printer.ctl" "$demo/printer/output"
setsid "$bin/vnprintersim" --listen 127.0.0.1:0 --control "$demo/printer/printer.ctl" \
    --state "$demo/printer/state.json" --scenario "$scenario" --record-dir "$demo/jobs" \
    > "$demo/printer/output" &
pids+=($!)
for _ in $(seq 100); do
    grep -q '^control on' "$demo/printer/output" 2>/dev/null && break
    kill -0 "${pids[0]}" 2>/dev/null || { echo "run-demo: vnprintersim did not start" >&2; exit 1; }
    sleep 0.1
done
endpoint=$(sed -n 's/^listening on //p' "$demo/printer/output")
port=${endpoint##*:}
if [[ -z "$port" ]]; then
    echo "run-demo: vnprintersim did not say where it listens" >&2
    exit 1
fi

# The status monitor's installation.
reg() { "$bin/vnreg" "$@" > /dev/null; }
monitor_key='HKLM\SOFTWARE\Varnel\Status Monitor'
reg set "$monitor_key" LangID --dword "$language"
reg set "$monitor_key" DIRPATH --sz "$demo/"
reg set "$monitor_key\\Printers\\$driver" PrinterModel --sz "$model"
reg set "$monitor_key\\Printers\\$driver" LangID --dword "$language"
reg set "$monitor_key\\Printers\\$driver" HELPPATH --sz "$demo/help/"
reg set "$monitor_key\\Printers\\$driver" CHARTPATH --sz "$demo/charts/"
reg set "$monitor_key\\Printers\\$driver" WAVPATH --sz "$demo/sounds/"
# The user's guide of the model and the supply-reorder program (stand-ins from demo-files.sh).
reg set "HKLM\\Software\\Varnel\\Users Guide\\$model" GUIDEPATH --sz "$demo/guide/C210UG.CHM"
reg set 'HKLM\SOFTWARE\Varnel\Reorder' EXE --sz "$demo/reorder/vnreorder"
# The stand-in help files are HTML pages: the demo's viewer shows them (and logs each request).
export VN_HELP_VIEWER=${VN_HELP_VIEWER:-$(cd "$(dirname "$0")" && pwd)/demo-help-viewer.sh}

# The queue on a standard TCP/IP port to the printer, and a sibling queue on the same port
# whose bidirectional support the Tool Box switches off while it runs.
spool() { "$bin/vnspool" "$@" > /dev/null; }
spool remove-queue "$queue" 2>/dev/null || true
spool remove-queue "$queue PS" 2>/dev/null || true
spool remove-port "$port_name" 2>/dev/null || true
spool add-port "$port_name" --monitor TCPMON.DLL --address 127.0.0.1 \
    --uri "socket://127.0.0.1:$port" --description "Standard TCP/IP port"
spool add-queue "$queue" --driver "$driver" --port "$port_name" --bidi
spool add-queue "$queue PS" --driver "Generic PostScript" --port "$port_name" --bidi

echo "Demo printer \"$queue\" (model $model) on 127.0.0.1:$port, files in $demo"
echo "  change it:   $bin/vnprinterctl --socket $demo/printer/printer.ctl cover open front"
echo "  its queues:  VN_SPOOLER_DB=$demo/spooler.json $bin/vnspool list"

arguments=("/P:$queue")
for argument in "$@"; do
    case ${argument^^} in
        */P:* | */G:*) arguments=() ;;
    esac
done
arguments+=("$@")

run=("$bin/vntoolbox" "${arguments[@]}")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    if command -v Xvfb > /dev/null; then
        # Xvfb picks a free display number and writes it to the file descriptor given.
        rm -f "$demo/run/xvfb.display"
        setsid Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5> "$demo/run/xvfb.display" \
            2> "$demo/run/xvfb.log" &
        pids+=($!)
        for _ in $(seq 100); do
            [[ -s "$demo/run/xvfb.display" ]] && break
            sleep 0.1
        done
        number=$(tr -dc '0-9' < "$demo/run/xvfb.display" || true)
        if [[ -z "$number" ]]; then
            echo "run-demo: Xvfb did not start (see $demo/run/xvfb.log)" >&2
            exit 1
        fi
        export DISPLAY=:$number
        echo "No display: the Tool Box runs on a virtual X display (Xvfb $DISPLAY)."
    else
        echo "No display and no Xvfb: the Tool Box runs without a screen (Qt offscreen)."
        export QT_QPA_PLATFORM=offscreen
    fi
fi

# The monitor (the library would start it too, on the Tool Box's first call), with the printer's
# status window open beside the Tool Box; it needs the display chosen above.
setsid "$bin/vnstatmon" --poll-interval "$VN_MONITOR_POLL_MS" --show-status "$queue" \
    2>> "$demo/run/vnstatmon.log" &
pids+=($!)
# The Tool Box's library would start a monitor of its own (without windows) if this one were late.
for _ in $(seq 50); do
    [[ -S "$demo/run/vnstatmon.sock" ]] && break
    sleep 0.1
done

echo "Starting: vntoolbox ${arguments[*]}"
set +e
"${run[@]}" &
toolbox=$!
wait "$toolbox"
status=$?
set -e
echo "The Tool Box ended (exit status $status)."
exit "$status"
