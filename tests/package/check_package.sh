#!/usr/bin/env bash
# Checks the Debian package: validates the desktop entry and the AppStream metadata, installs the
# .deb with apt, runs the installed batch tool on a sample log, starts the installed window
# headless for a few seconds, and removes the package again.
# usage: check_package.sh PACKAGE.deb   (as root or with sudo)
set -euo pipefail
deb=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo

desktop-file-validate "$root/packaging/veskar1-decoder.desktop"
appstreamcli validate --no-net "$root/packaging/org.example.veskar1_decoder.metainfo.xml"
# Debian's own checks of the package: no error (the warnings kept are listed in the README).
lintian --fail-on error --display-level '>=warning' "$deb"

depends=$(dpkg-deb -f "$deb" Depends)
echo "dependencies: $depends"
# libcurl and SQLite come from the batch tool's links, the CA bundle and the map's coastlines from
# the package's own list.
for d in libcurl4 libsqlite3-0 ca-certificates libqt6svg6 python-cartopy-data; do
  grep -qE "(^|, )$d( |,|$)" <<<"$depends" || { echo "missing dependency: $d"; exit 1; }
done
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq veskar1-decoder >/dev/null' EXIT

for f in /usr/bin/veskar1-decoder /usr/bin/veskar1-decoder-cli \
         /usr/share/applications/veskar1-decoder.desktop \
         /usr/share/mime/packages/veskar1-decoder.xml \
         /usr/share/metainfo/org.example.veskar1_decoder.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/veskar1-decoder.svg \
         /usr/share/icons/hicolor/48x48/apps/veskar1-decoder.png \
         /usr/share/man/man1/veskar1-decoder.1.gz /usr/share/man/man1/veskar1-decoder-cli.1.gz \
         /usr/share/man/man5/veskar1-decoder.conf.5.gz \
         /usr/share/bash-completion/completions/veskar1-decoder-cli \
         /usr/share/doc/veskar1-decoder/copyright; do
  [ -e "$f" ] || { echo "not installed: $f"; exit 1; }
done

work=$(mktemp -d)
cp /usr/share/veskar1-decoder/samples/*.kss "$work/"
(cd "$work" && LC_ALL=C /usr/bin/veskar1-decoder-cli --csv pass_2013-12-01.kss)
[ -s "$work/pass_2013-12-01.csv" ] || { echo "installed batch tool wrote no CSV"; exit 1; }
# The network commands are in the installed tool: a settings fault is said before anything is sent.
printf 'CALLSIGN=N0CALL\nLATITUDE=0\nLONGITUDE=0\nNORAD_ID=0\n' > "$work/conf.ini"
if out=$(cd "$work" && LC_ALL=C HOME="$work" /usr/bin/veskar1-decoder-cli --config conf.ini \
           --upload pass_2013-12-01.kss 2>&1); then
  echo "installed batch tool shared with a bad NORAD_ID"; exit 1
fi
grep -q "NORAD_ID is 0" <<<"$out" || { echo "installed batch tool: $out"; exit 1; }

# The window runs until it is stopped: ending by the timeout (124) means it started and stayed up.
set +e
HOME="$work" QT_QPA_PLATFORM=offscreen timeout 4 /usr/bin/veskar1-decoder
status=$?
set -e
rm -rf "$work"
if [ $status -ne 124 ]; then echo "installed window ended with status $status"; exit 1; fi
echo "package check passed"
