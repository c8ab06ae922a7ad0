#!/usr/bin/env bash
# Writes the small seed corpora of the fuzz targets into fuzz/corpus/ (run from the project root
# after a build: tools/make_fuzz_corpus.sh build/veskar1-make-log).
set -euo pipefail
make_log=${1:-build/veskar1-make-log}
out=fuzz/corpus
mkdir -p "$out/reader" "$out/timestamp" "$out/settings"
"$make_log" --frames 3 --timestamp-every 2 --seed 7 "$out/reader/pass.kss" >/dev/null
"$make_log" --frames 2 --binary-timestamps --seed 8 "$out/reader/binary_timestamps.kss" >/dev/null
printf '\xc0\xc0\x00\xdb\xdc\xdb\xdd\xdc\xdd\xc0junk\xc0\x09x UTC\xc0' >"$out/reader/escapes.kss"
printf '\x092013-12-01 10:15:30.123 UTC' >"$out/timestamp/text"
printf '\x09\x00\x00\x01\x42\xb5\x8e\x9c\x20' >"$out/timestamp/binary"
printf '\x09short UTC' >"$out/timestamp/short"
printf 'IMAGE_PATH = /tmp/shots\nSCREENSHOT=yes\n# SCREENSHOT=NO\n #x=1\n' >"$out/settings/conf.ini"
printf 'image_path=c:\\shots\r\nscreenshot = no\r\nnoequals\r\n' >"$out/settings/crlf.ini"
