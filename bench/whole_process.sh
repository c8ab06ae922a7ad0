#!/usr/bin/env bash
# Whole-process timings on a generated 1,000,000-frame log: the batch tool's read and CSV export
# against md5sum over the same files (median wall time of 5 runs, after one warm-up).
set -euo pipefail
cli=$1 make_log=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$make_log" --frames 1000000 "$dir/year.kss" >/dev/null

median() {  # median wall seconds of "$@" over 5 runs
  "$@" >/dev/null 2>&1
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  done | sort -n | sed -n 3p
}

echo "log: $(stat -c %s "$dir/year.kss") bytes"
read_s=$(median "$cli" "$dir/year.kss")
md5_log_s=$(median md5sum "$dir/year.kss")
printf 'read and decode: %.3f s   md5sum of the log: %.3f s   ratio %.2f\n' "$read_s" "$md5_log_s" "$(echo "$read_s / $md5_log_s" | bc -l)"
csv_s=$(median "$cli" --csv --output-dir "$dir" "$dir/year.kss")
md5_csv_s=$(median md5sum "$dir/year.csv")
export_s=$(echo "$csv_s - $read_s" | bc -l)
printf 'CSV export (read+export minus read): %.3f s   md5sum of the CSV (%s bytes): %.3f s   ratio %.2f\n' \
  "$export_s" "$(stat -c %s "$dir/year.csv")" "$md5_csv_s" "$(echo "$export_s / $md5_csv_s" | bc -l)"
/usr/bin/time -f 'peak memory reading the log: %M KiB' "$cli" "$dir/year.kss" >/dev/null
