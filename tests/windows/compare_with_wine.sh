#!/usr/bin/env bash
# Runs the Windows build of the batch tool under wine on the sample logs and compares every file
# it writes with the Linux build's, byte for byte.
# usage: compare_with_wine.sh WINDOWS_EXE LINUX_CLI SAMPLE...
set -euo pipefail
exe=$1 cli=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX="$work/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C LANG=C
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)  # Debian's wine64 keeps it off the PATH
mkdir -p "$work/linux" "$work/windows"
status=0
for sample in "$@"; do
  name=$(basename "$sample")
  cp "$sample" "$work/$name"
  "$cli" --csv --mag --tlm --record 2 --output-dir "$work/linux" "$work/$name" >/dev/null
  "$wine" "$exe" --csv --mag --tlm --record 2 --output-dir "Z:$work/windows" "Z:$work/$name" \
    >"$work/wine.out" 2>&1 || { echo "wine run failed for $name:"; cat "$work/wine.out"; status=1; continue; }
  for out in "$work"/linux/*; do
    if cmp "$out" "$work/windows/$(basename "$out")"; then
      echo "same: $(basename "$out")"
    else
      status=1
    fi
  done
  rm -f "$work"/linux/* "$work"/windows/*
done
exit $status
