#!/usr/bin/env bash
# Builds the program and runs it. Without a unit attached, a simulated unit stands in.
set -euo pipefail
# A waveform file named on the command line is taken relative to the folder of the call.
args=()
for a in "$@"; do
  if [ -e "$a" ]; then args+=("$(realpath "$a")"); else args+=("$a"); fi
done
set -- ${args[@]+"${args[@]}"}
cd "$(dirname "$0")/.."
source tools/deps.sh
lumetrace_install_deps
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/lumetrace-runtime-$(id -u)"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
device_dir="${VRT4700_DEVICE_DIR:-$XDG_RUNTIME_DIR/vrt4700}"
sim_pid=""
if ! ls -d "$device_dir"/*/ >/dev/null 2>&1; then
  export VRT4700_DEVICE_DIR="$device_dir"
  "$bin/vrt4700-sim" --dir "$device_dir" > "$XDG_RUNTIME_DIR/vrt4700-sim.log" &
  sim_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null' EXIT
  for _ in $(seq 50); do
    grep -q "unit(s) at" "$XDG_RUNTIME_DIR/vrt4700-sim.log" 2>/dev/null && break
    sleep 0.1
  done
fi
# The program needs a display; on a machine without one the console demo shows what
# the unit delivers.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ "${QT_QPA_PLATFORM:-}" = offscreen ]; then
  "$bin/lumetrace" "$@"
else
  echo "No display: running the console demo instead of the window."
  "$bin/vrt4700-demo" "$@"
fi
