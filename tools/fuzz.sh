#!/usr/bin/env bash
# Fuzzes the readers of outside input with libFuzzer: builds the fuzz preset (clang, sanitizers) and
# runs every target in turn for SECONDS each (default 60), one at a time and at low priority,
# starting from its seeds (fuzz/corpus/<target>) and kept inputs (fuzz/regressions/<target>).
# Prints each target's executions, time and coverage, and fails when any target found a crash,
# a leak, a sanitizer report or a timeout; the failing input is left in build/fuzz/findings/<target>/
# (keep it in fuzz/regressions/<target>/ once the reader is fixed).
#   tools/fuzz.sh [SECONDS] [TARGET...]
#   tools/fuzz.sh --seeds     remakes the seed corpus with the default build's seed maker
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

targets_all=(settings_block data_block waveform_index parameter_file device_answers sim_frames)

# A private folder for the run: the device library's interface directory and shared state, the
# targets' temporary files.
work=$(mktemp -d /tmp/lumetrace-fuzz-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run" "$work/dev" "$work/tmp"
run_env=(env XDG_RUNTIME_DIR="$work/run" VRT4700_DEVICE_DIR="$work/dev" TMPDIR="$work/tmp")

lumetrace_install_deps
if [ "${1:-}" = "--seeds" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j2 --target fuzz_seeds
  rm -rf fuzz/corpus
  "${run_env[@]}" build/default/bin/fuzz_seeds fuzz/corpus >/dev/null
  find fuzz/corpus -type f | sort
  exit 0
fi

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${targets_all[@]}")

# The fuzz build's own packages: clang and libFuzzer (compiler-rt).
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

findings=build/fuzz/findings
failed=()
printf '%-16s %12s %8s %8s %8s %s\n' target executions seconds cov ft result
summary=()
for t in "${targets[@]}"; do
  rm -rf "${findings:?}/$t"
  # The corpus a run grows stays in the build folder, so that the next run goes on from it.
  mkdir -p "$findings/$t" "build/fuzz/corpus/$t"
  seeds=(fuzz/corpus/"$t")
  [ -d fuzz/regressions/"$t" ] && seeds+=(fuzz/regressions/"$t")
  log="build/fuzz/$t.log"
  start=$(date +%s)
  # The device library prints its debug texts to standard output: closed (-close_fd_mask=1).
  rc=0
  "${run_env[@]}" nice -n 10 "build/fuzz/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=20 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/$t/" \
    "build/fuzz/corpus/$t" "${seeds[@]}" >"$log" 2>&1 || rc=$?
  took=$(($(date +%s) - start))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings/$t")" ]; then
    result="FOUND (see $log, $findings/$t/)"
    failed+=("$t")
  fi
  line=$(printf '%-16s %12s %8s %8s %8s %s' "$t" "${execs:-?}" "$took" "${cov:-?}" "${ft:-?}" "$result")
  echo "$line"
  summary+=("$line")
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing found no fault"
