#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time.
#   run-fuzz.sh <fuzz build folder> <seconds per target>
# Each target fuzz_<name> starts from the seeds in fuzz/corpus/<name> and
# keeps what it finds new in <build>/corpus/<name>; a crash, leak, sanitizer
# report or time-out is written to <build>/findings/<name>/ and makes the run
# fail. Turn every finding into an ordinary test.
set -uo pipefail

build=${1:?fuzz build folder}
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
summary=()

shopt -s nullglob
# Qt keeps a few one-time allocations to the end of the process.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi

for exe in "${targets[@]}"; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue # skip the build's own folders
  name=$(basename "$exe")
  name=${name#fuzz_}
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  log="$build/findings/$name.log"
  seeds=("$work")
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  echo "== $name: $seconds s"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' | tail -1)
  found=$(find "$findings" -type f | wc -l)
  summary+=("$(printf '%-14s %8s runs  %3s findings  exit %s' "$name" "${runs:-?}" "$found" "$rc")")
  if [ $rc -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    tail -n 30 "$log"
  fi
done

echo "== fuzz summary ($seconds s each)"
printf '%s\n' "${summary[@]}"
exit $status
