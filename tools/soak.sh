#!/usr/bin/env bash
# Soak run: the program against a simulated unit on a virtual display for MINUTES
# (default 30), worked through its keyboard short-cuts, with a fault given to the unit now
# and then. Every 30 s the program's resident memory, threads and open descriptors (both
# without those of Qt's thread pool, which come and go with the load) go to a CSV file; at
# the end the growth after the warm-up is printed and checked.
#
#   tools/soak.sh [--installed] [MINUTES]
#
# --installed (or SOAK_INSTALLED=1) runs /usr/bin/lumetrace and /usr/bin/vrt4700-sim
# instead of those in build/default/bin. Other settings, from the environment:
#   SOAK_WARMUP_S=120          samples before this are not compared
#   SOAK_MAX_RSS_GROWTH_KB=30720, SOAK_MAX_THREAD_GROWTH=2, SOAK_MAX_FD_GROWTH=8
#   SOAK_FAULT_EVERY_S=75      seconds between faults (0: none)
#   SOAK_FAULTS="errorstatus wrongtag noreply latereply wrongsignature dropconnection"
#                              (refuseopen shows only when the program opens the unit
#                              again, so a round of its own does little; it is lifted
#                              12 s into its round like any fault nothing hit)
#   SOAK_OUT=DIR               where the CSV, the logs and the screenshots go (default: a
#                              folder soak-YYYYmmdd-HHMMSS under build/)
# Exit status: 0 when the program lived, answered and stayed within the limits; 1 when it
# died, hung, grew too much or did not run again after a fault; 2 on a setup failure.
set -uo pipefail

installed="${SOAK_INSTALLED:-0}"
minutes=30
for a in "$@"; do
  case "$a" in
  --installed) installed=1 ;;
  -h | --help)
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *[!0-9.]* | '')
    echo "soak: unknown argument \"$a\"" >&2
    exit 2
    ;;
  *) minutes="$a" ;;
  esac
done

cd "$(dirname "$0")/.." || exit 2
root="$PWD"
if [ "$installed" = 1 ]; then
  bin=/usr/bin
else
  bin="$root/build/default/bin"
fi
for p in lumetrace vrt4700-sim; do
  if [ ! -x "$bin/$p" ]; then
    echo "soak: $bin/$p is missing (build it: cmake --build --preset default --target $p)" >&2
    exit 2
  fi
done

# The tools of the virtual display.
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v xdpyinfo >/dev/null || need+=(x11-utils)
command -v xwd >/dev/null || need+=(x11-apps)
command -v xwdtopnm >/dev/null || need+=(netpbm)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "soak: installing ${need[*]}"
  $sudo apt-get install -y --no-install-recommends "${need[@]}" >/dev/null || {
    echo "soak: could not install ${need[*]}" >&2
    exit 2
  }
fi

warmup="${SOAK_WARMUP_S:-120}"
max_rss="${SOAK_MAX_RSS_GROWTH_KB:-30720}"
max_threads="${SOAK_MAX_THREAD_GROWTH:-2}"
max_fds="${SOAK_MAX_FD_GROWTH:-8}"
fault_every="${SOAK_FAULT_EVERY_S:-75}"
read -r -a fault_kinds <<<"${SOAK_FAULTS:-errorstatus wrongtag noreply latereply wrongsignature dropconnection}"
out="${SOAK_OUT:-$root/build/soak-$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# A private folder for everything the program and the unit touch.
tmp="$(mktemp -d /tmp/lumetrace-soak.XXXXXX)"
chmod 0700 "$tmp"
mkdir -m 0700 "$tmp/run" "$tmp/config" "$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
export VRT4700_DEVICE_DIR="$tmp/run/vrt4700"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_CACHE_HOME="$tmp/cache"

xvfb_pid="" sim_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { echo "soak: [$(date -u +%H:%M:%S)] $*"; }

# A display number nobody uses; when the server cannot take it after all (another one
# came first), the next.
display=""
for n in $(seq 90 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1400x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
    display=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
done
[ -n "$display" ] || {
  echo "soak: no display could be started" >&2
  exit 2
}
export DISPLAY="$display"

# The unit reads its commands from a fifo that this script holds open for writing, so
# the unit never sees the end of its input.
mkfifo -m 0600 "$tmp/sim.in"
exec 3<>"$tmp/sim.in"
"$bin/vrt4700-sim" --dir "$VRT4700_DEVICE_DIR" <"$tmp/sim.in" >"$out/sim.log" 2>"$out/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q "unit(s) at" "$out/sim.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "unit(s) at" "$out/sim.log" || {
  echo "soak: the simulator did not start:" >&2
  cat "$out/sim.err" >&2
  exit 2
}

sim() { echo "$*" >&3; }
# A counter of the unit (records, starts, ...), read through its stats command. The unit
# counts records on its own while it samples; the program's progress shows in "starts":
# in Auto it starts the unit again after every record it took.
unit_count() {
  local before after
  before=$(grep -c '^stats unit00:' "$out/sim.log")
  sim stats unit 0
  for _ in $(seq 50); do
    after=$(grep -c '^stats unit00:' "$out/sim.log")
    [ "$after" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^stats unit00:' "$out/sim.log" | tail -1 | sed -n "s/.* $1=\([0-9]*\).*/\1/p"
}
starts() { unit_count starts; }
held_back() {
  starts >/dev/null
  grep '^stats unit00:' "$out/sim.log" | tail -1 | grep -q 'heldback=yes'
}

"$bin/lumetrace" >"$out/lumetrace.log" 2>&1 &
app_pid=$!
# The main window: the widest visible window of the program once it has settled (a
# splash window may come first).
main_window() {
  local w best="" width max=0
  for w in $(xdotool search --onlyvisible --pid "$app_pid" --name 'Lumetrace' 2>/dev/null); do
    width=$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {print $2}')
    if [ "${width:-0}" -gt "$max" ]; then
      max=$width
      best=$w
    fi
  done
  echo "$best"
}
main_win=""
for _ in $(seq 300); do
  [ -n "$(main_window)" ] && break
  sleep 0.1
done
sleep 3
main_win=$(main_window)
[ -n "$main_win" ] || {
  echo "soak: the program's window did not appear" >&2
  exit 2
}

shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; }
key() { xdotool key --clearmodifiers "$@"; }
# There is no window manager: focus goes to a window by name, and a click into the
# waveform area gives the keyboard to the main window.
focus_main() {
  timeout 5 xdotool windowfocus --sync "$main_win" 2>/dev/null
  xdotool mousemove --window "$main_win" 250 300 click 1
}
# Dismisses message boxes with Enter; true when there was one.
dismiss() {
  local had=1 box
  for _ in 1 2 3; do
    box=$(xdotool search --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null | grep -vx "$main_win" | tail -1)
    [ -n "$box" ] || break
    had=0
    timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
    key Return
    sleep 0.5
  done
  return $had
}

focus_main
# Memory size 1 MPoint (the last entry of its list), then Auto.
key alt+m
sleep 0.3
key End
sleep 1
focus_main
key F5
sleep 3
shot "$out/start.png"
log "program $app_pid, unit $sim_pid, display $display, $minutes min; files in $out"

# Settings changes, in pairs that undo each other so the run stays near its start.
changes=(
  "alt+t Down" "alt+t Up"
  "alt+d Up" "alt+d Down"
  "ctrl+f" "ctrl+f"
  "ctrl+a" "ctrl+a"
  "shift+Up" "shift+Down"
  "ctrl+g" "ctrl+g"
  "shift+ctrl+Up" "shift+ctrl+Down"
  "ctrl+m" "ctrl+m"
)

csv="$out/samples.csv"
# Qt's global thread pool (image work of the painting) grows up to one thread a core and lets a
# thread go after 30 s idle; each of its threads holds one wake-up eventfd. Those come and go with
# the load, so threads and descriptors are counted without them, and the pool's size is a column
# of its own.
echo "seconds,rss_kb,threads,fds,state,unit_starts,qt_pool_threads" >"$csv"
sample() {
  local t=$1 rss threads fds state pooled
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status" 2>/dev/null)
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$app_pid/status" 2>/dev/null)
  fds=$(ls "/proc/$app_pid/fd" 2>/dev/null | wc -l)
  pooled=$(cat "/proc/$app_pid"/task/*/comm 2>/dev/null | grep -cx 'Thread (pooled)')
  state=$(sed 's/^.*) \(.\).*/\1/' "/proc/$app_pid/stat" 2>/dev/null)
  echo "$t,${rss:-0},$((${threads:-0} - pooled)),$((fds - pooled)),${state:-?},$(starts),$pooled" >>"$csv"
}

sample_if_due() {
  local now
  now=$(date +%s)
  if [ "$now" -ge "$next_sample" ]; then
    sample $((now - start))
    next_sample=$((next_sample + 30))
  fi
}

start=$(date +%s)
end=$((start + $(awk -v m="$minutes" 'BEGIN {print int(m * 60)}')))
next_sample=$((start + 30)) next_change=$((start + 4)) next_fault=$((start + fault_every))
[ "$fault_every" = 0 ] && next_fault=$((end + 1))
change=0 fault=0 faults=0 recovered=0 boxes=0 hung=0 died=0
last_starts=$(starts) last_progress=$start
sample 0

while :; do
  now=$(date +%s)
  [ "$now" -ge "$end" ] && break
  if ! kill -0 "$app_pid" 2>/dev/null; then
    died=1
    log "the program is gone"
    break
  fi
  sample_if_due
  if [ "$now" -ge "$next_fault" ]; then
    kind="${fault_kinds[$((fault % ${#fault_kinds[@]}))]}"
    fault=$((fault + 1))
    faults=$((faults + 1))
    sim fault "$kind"
    log "fault $faults: $kind (unit started $(starts) times)"
    # Whatever the fault does has shown 15 s later (the host's transfer limit is 10 s);
    # from then on the program must take records again within 45 s. Meanwhile message
    # boxes are dismissed and Auto pressed again.
    ran=0 base="" t0=$SECONDS
    release_at=$((t0 + 12))
    while [ $((SECONDS - t0)) -lt 60 ]; do
      sleep 1
      kill -0 "$app_pid" 2>/dev/null || break
      sample_if_due
      if dismiss; then
        boxes=$((boxes + 1))
        log "  message box dismissed, Auto again"
        focus_main
        key F5
      fi
      # A held-back answer keeps the unit from taking any other command: once the
      # host has given up on it, let it go (the host drops what it no longer waits for).
      if [ -n "$release_at" ] && [ "$SECONDS" -ge "$release_at" ]; then
        if held_back; then
          sim release
          log "  held answer let go"
        fi
        sim clear # a refused open ends, a fault nothing hit goes
        release_at=""
      fi
      [ $((SECONDS - t0)) -lt 15 ] && continue
      now_starts=$(starts)
      [ -n "$base" ] || base=$now_starts
      if [ -n "$now_starts" ] && [ "$now_starts" -gt $((base + 2)) ]; then
        ran=1
        break
      fi
    done
    if [ "$ran" = 1 ]; then
      recovered=$((recovered + 1))
      log "  running again (unit started $now_starts times)"
    else
      log "  NOT running again after $kind (unit started ${now_starts:-?} times)"
      shot "$out/fault-$faults.png"
    fi
    last_progress=$(date +%s)
    last_starts=$(starts)
    next_fault=$(($(date +%s) + fault_every))
    continue
  fi
  if [ "$now" -ge "$next_change" ]; then
    focus_main
    # shellcheck disable=SC2086
    for k in ${changes[$((change % ${#changes[@]}))]}; do
      key "$k"
      sleep 0.3
    done
    change=$((change + 1))
    next_change=$((now + 4))
    if dismiss; then
      boxes=$((boxes + 1))
      log "message box after a settings change dismissed, Auto again"
      focus_main
      key F5
    fi
  fi
  # No record taken for a minute outside a fault means the program hangs (or stopped
  # without saying so).
  r=$(starts)
  if [ -n "$r" ] && [ "$r" != "$last_starts" ]; then
    last_starts=$r
    last_progress=$now
  elif [ $((now - last_progress)) -ge 60 ]; then
    hung=$((hung + 1))
    log "no new record for 60 s; Auto again"
    shot "$out/stalled-$hung.png"
    focus_main
    key F5
    last_progress=$now
  fi
  sleep 1
done

now=$(date +%s)
kill -0 "$app_pid" 2>/dev/null && sample $((now - start))
status=0

# Alive and answering: the process is neither gone nor stopped, its window is found, a
# settings key changes the picture, and the program still takes records.
alive=yes responding=yes
if ! kill -0 "$app_pid" 2>/dev/null; then
  alive=no responding=no died=1
else
  state=$(sed 's/^.*) \(.\).*/\1/' "/proc/$app_pid/stat")
  case "$state" in Z | T | t | X) alive=no ;; esac
  xdotool search --pid "$app_pid" --name Lumetrace >/dev/null 2>&1 || responding=no
  dismiss && boxes=$((boxes + 1))
  focus_main
  shot "$out/end-1.png"
  key ctrl+g
  sleep 2
  shot "$out/end-2.png"
  key ctrl+g
  cmp -s "$out/end-1.png" "$out/end-2.png" && responding=no
  r1=$(starts)
  sleep 5
  r2=$(starts)
  [ "${r2:-0}" -gt "${r1:-0}" ] || responding=no
fi

# Growth: the first sample at or after the warm-up against the last one.
read -r w_t w_rss w_thr w_fd < <(awk -F, -v w="$warmup" 'NR > 1 && $1 >= w {print $1, $2, $3, $4; exit}' "$csv")
read -r l_t l_rss l_thr l_fd < <(awk -F, 'NR > 1 {t = $1; r = $2; h = $3; f = $4} END {print t, r, h, f}' "$csv")
if [ -z "${w_t:-}" ]; then
  read -r w_t w_rss w_thr w_fd < <(awk -F, 'NR == 2 {print $1, $2, $3, $4}' "$csv")
fi
g_rss=$((l_rss - w_rss)) g_thr=$((l_thr - w_thr)) g_fd=$((l_fd - w_fd))

echo
echo "soak summary ($minutes min, samples in $csv)"
printf '  %-22s %10s %10s %10s\n' "" "at ${w_t} s" "at ${l_t} s" "growth"
printf '  %-22s %10s %10s %10s\n' "resident memory (kB)" "$w_rss" "$l_rss" "$g_rss"
printf '  %-22s %10s %10s %10s\n' "threads" "$w_thr" "$l_thr" "$g_thr"
printf '  %-22s %10s %10s %10s\n' "open descriptors" "$w_fd" "$l_fd" "$g_fd"
echo "  Qt's pool threads, not counted above: at most $(awk -F, 'NR > 1 && $7 > m {m = $7} END {print m + 0}' "$csv") at a time"
echo "  settings changes: $change; message boxes dismissed: $boxes; stalls of 60 s: $hung"
echo "  faults injected: $faults; followed by records taken again: $recovered"
echo "  unit records at the end: $(unit_count records); started by the program: $(starts) times"
echo "  alive: $alive; responding: $responding"

if [ "$died" = 1 ] || [ "$alive" = no ]; then
  echo "FAIL: the program died"
  status=1
fi
if [ "$responding" = no ] || [ "$hung" -gt 0 ]; then
  echo "FAIL: the program hung or stopped taking records"
  status=1
fi
if [ "$recovered" -lt "$faults" ]; then
  echo "FAIL: $((faults - recovered)) fault(s) not followed by records taken again"
  status=1
fi
if [ "$g_rss" -gt "$max_rss" ] || [ "$g_thr" -gt "$max_threads" ] || [ "$g_fd" -gt "$max_fds" ]; then
  echo "FAIL: growth beyond the limits (memory $max_rss kB, threads $max_threads, descriptors $max_fds)"
  status=1
fi
[ "$status" = 0 ] && echo "PASS"
exit $status
