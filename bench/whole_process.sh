#!/usr/bin/env bash
# Whole-process timings on a generated log of FRAMES telemetry frames (default 1,000,000, a
# station's year; 10000000 is a mission's): the batch tool's read and CSV export against md5sum
# over the same files (median wall time of 5 runs, after one warm-up), and peak memory.
# LOG_ARGS: more options for the log generator; "--timestamp-every 1 --receiver-timestamps" makes
# the log our receiver writes, a timestamp frame before every frame, each with its own time.
set -euo pipefail
cli=$1 make_log=$2
frames=${FRAMES:-1000000}
read -r -a log_args <<< "${LOG_ARGS:-}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$make_log" --frames "$frames" "${log_args[@]}" "$dir/year.kss" >/dev/null

median() {  # median wall seconds of "$@" over 5 runs; {run} in an argument becomes the run's number
  local run
  for run in 0 1 2 3 4 5; do  # run 0 warms up
    local t0 t1
    sync  # no earlier run's writing still in progress
    t0=$(date +%s.%N); "${@//\{run\}/$run}" >/dev/null 2>&1; t1=$(date +%s.%N)
    [ "$run" = 0 ] || echo "$t1 - $t0" | bc -l
  done | sort -n | sed -n 3p
}

echo "log: $(stat -c %s "$dir/year.kss") bytes"
read_s=$(median "$cli" "$dir/year.kss")
md5_log_s=$(median md5sum "$dir/year.kss")
printf 'read and decode: %.3f s   md5sum of the log: %.3f s   ratio %.2f\n' "$read_s" "$md5_log_s" "$(echo "$read_s / $md5_log_s" | bc -l)"
if [ "${CSV:-1}" = 0 ]; then  # CSV=0: the read alone (a 10M-record export is 3.5 GB a run)
  /usr/bin/time -f 'peak memory reading the log: %M KiB' "$cli" "$dir/year.kss" >/dev/null
  exit 0
fi
# Each run exports into a folder of its own: replacing an earlier 355 MB export would add the
# kernel's work of dropping the old file to the figure.
mkdir -p "$dir"/out{0,1,2,3,4,5}
csv_s=$(median "$cli" --csv --output-dir "$dir/out{run}" "$dir/year.kss")
cp "$dir/out1/year.csv" "$dir/year.csv"
md5_csv_s=$(median md5sum "$dir/year.csv")
export_s=$(echo "$csv_s - $read_s" | bc -l)
printf 'CSV export (read+export minus read): %.3f s   md5sum of the CSV (%s bytes): %.3f s   ratio %.2f\n' \
  "$export_s" "$(stat -c %s "$dir/year.csv")" "$md5_csv_s" "$(echo "$export_s / $md5_csv_s" | bc -l)"
/usr/bin/time -f 'peak memory reading the log: %M KiB' "$cli" "$dir/year.kss" >/dev/null
