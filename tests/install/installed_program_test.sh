#!/usr/bin/env bash
# The program as a lab installs it: `cmake --install` of the build into a temporary folder (with
# DESTDIR and a prefix), then the installed qmx-cli, qmx-sim and qmx (offscreen) run from there
# with a read-only program folder, a fresh home and no desktop session. They must find their
# language libraries, keep the settings in the user's folder, start from the read-only
# config.ini beside the program, print no toolkit warning, and create nothing in the program
# folder. The menu entry and the metainfo must pass their validators.
# usage: installed_program_test.sh BUILD_DIR
set -euo pipefail

build=$1
tmp=$(mktemp -d /tmp/qmx-install-XXXXXX)
sim=
qmx=
cleanup() {
  for pid in $sim $qmx; do kill "$pid" 2>/dev/null || true; done
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs an installed program as a user without a desktop session would: HOME only.
home=$tmp/home
mkdir -p "$home"
# An array, not a function: a program started in the background is then the process that $!
# names (env replaces itself with it), and a kill reaches it.
run=(env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen)

DESTDIR=$tmp/stage cmake --install "$build" --prefix /opt/qmx >/dev/null
root=$tmp/stage/opt/qmx
id=org.qmx.QMX

for f in bin/qmx bin/qmx-cli bin/qmx-sim lib/qmx/QMXEnRes.so lib/qmx/QMXCsRes.so \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/man/man1/qmx.1.gz share/man/man1/qmx-cli.1.gz share/man/man1/qmx-sim.1.gz \
  share/mime/packages/$id.xml share/doc/qmx/copyright share/doc/qmx/changelog.gz \
  etc/qmx/config.ini; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
[ ! -e "$root/bin/QMXEnRes.so" ] || fail "a language library sits in bin"

# Each icon is a PNG of its size (width and height of the IHDR chunk, big-endian).
for size in 16 24 32 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "no $size px icon"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w x $h" = "$size x $size" ] || fail "$png is $w x $h"
done

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$tmp/as.out" 2>&1 ||
  { cat "$tmp/as.out"; fail "appstreamcli validate"; }
grep -qx "Exec=qmx %f" "$root/share/applications/$id.desktop" || fail "menu entry runs no qmx"
grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "menu entry names no icon"
# Recordings open by double click: the desktop's MIME database, built from the installed type,
# knows *.qmx and the file's first bytes, and the menu entry takes that type.
mkdir -p "$tmp/mime/packages"
cp "$root/share/mime/packages/$id.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database"
grep -q "application/x-qmx-recording:\*\.qmx" "$tmp/mime/globs2" || fail "no glob for *.qmx"
grep -q "application/x-qmx-recording" "$tmp/mime/magic" || fail "no magic for recordings"
grep -qx "MimeType=application/x-qmx-recording;" "$root/share/applications/$id.desktop" ||
  fail "menu entry takes no recordings"
gzip -dc "$root/share/man/man1/qmx.1.gz" | grep -q "CSV" || fail "qmx's man page names no CSV"
gzip -dc "$root/share/man/man1/qmx.1.gz" | grep -q "Excel" || fail "qmx's man page names no workbook"
for page in qmx qmx-cli qmx-sim; do
  warnings=$(gzip -dc "$root/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done
gzip -dc "$root/share/man/man1/qmx-cli.1.gz" | grep -q '^\.SS settings' ||
  fail "qmx-cli's man page lacks the settings command"

# A read-only config.ini beside the program, in a read-only program folder.
printf '[OPTION]\nCOM PORT=COM3\n[GROUP1]\nNAME1=Door\n' >"$root/bin/config.ini"
touch "$tmp/installed"
sleep 1 # a file made after this is newer than the marker
chmod -R a-w "$root"

userfile=$home/.config/qmx/config.ini
out=$("${run[@]}" "$root/bin/qmx-cli" settings 2>"$tmp/err") ||
  fail "qmx-cli settings: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || fail "qmx-cli settings wrote to stderr: $(cat "$tmp/err")"
[ "$(sed -n 1p <<<"$out")" = "; read from $root/bin/config.ini" ] || fail "settings read: $out"
[ "$(sed -n 2p <<<"$out")" = "; written to $userfile" ] || fail "settings written: $out"
grep -qx "COM PORT=COM3" <<<"$out" || fail "the program's config.ini gave no defaults"
grep -qx "NAME1=Door" <<<"$out" || fail "the program's config.ini gave no names"
[ ! -e "$userfile" ] || fail "qmx-cli settings wrote $userfile"

# The simulator maps COM1 in the user's file, which starts as a copy of the program's.
"${run[@]}" "$root/bin/qmx-sim" --model QM-2 --attach COM1 >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim=$!
for _ in $(seq 100); do
  [ -s "$tmp/sim.out" ] && break
  sleep 0.1
done
[ -s "$tmp/sim.out" ] || fail "qmx-sim did not start: $(cat "$tmp/sim.err")"
grep -qx "NAME1=Door" "$userfile" || fail "the user's file did not start from the program's"
grep -q "^COM1=/" "$userfile" || fail "qmx-sim did not map COM1 in $userfile"

# The installed qmx-cli finds the instrument through the user's file, speaks English from its
# library and records.
out=$("${run[@]}" "$root/bin/qmx-cli" read --port COM1 --model QM-2 --english 2>"$tmp/err") ||
  fail "qmx-cli read: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || fail "qmx-cli read wrote to stderr: $(cat "$tmp/err")"
[ "$(wc -l <<<"$out")" -eq 16 ] || fail "qmx-cli read gave: $out"
grep -q "^1	Door	" <<<"$out" || fail "qmx-cli read has no channel 1 named Door: $out"
out=$("${run[@]}" "$root/bin/qmx-cli" settings 2>&1)
[ "$(sed -n 1p <<<"$out")" = "; read from $userfile" ] || fail "settings now read: $out"
! grep -q "^; written to" <<<"$out" || fail "settings name a second file: $out"
"${run[@]}" "$root/bin/qmx-cli" record "$tmp/run.qmx" --count 1 --port COM1 --model QM-2 --english \
  >/dev/null 2>"$tmp/err" || fail "qmx-cli record: $(cat "$tmp/err")"
kill "$sim"
wait "$sim" 2>/dev/null || true
sim=
# Drawing starts the toolkit (offscreen), which says nothing either.
"${run[@]}" "$root/bin/qmx-cli" chart "$tmp/run.qmx" "$tmp/run.png" >/dev/null 2>"$tmp/err" ||
  fail "qmx-cli chart: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || fail "qmx-cli chart wrote to stderr: $(cat "$tmp/err")"

# The window program opens the recording (its library loaded, or a message box would wait
# forever), keeps it in the recent-file list in the user's folder, and ends on SIGTERM.
"${run[@]}" "$root/bin/qmx" "$tmp/run.qmx" >"$tmp/qmx.out" 2>"$tmp/qmx.err" &
qmx=$!
for _ in $(seq 200); do
  grep -qs "run.qmx" "$home/.config/qmx/qmx.ini" && break
  sleep 0.1
done
kill -TERM "$qmx"
for _ in $(seq 100); do
  kill -0 "$qmx" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$qmx" 2>/dev/null && { kill -KILL "$qmx"; fail "qmx did not end on SIGTERM"; }
status=0
wait "$qmx" || status=$?
qmx=
grep -qs "=$tmp/run.qmx" "$home/.config/qmx/qmx.ini" ||
  fail "qmx kept no recent file in the user's folder: $(cat "$tmp/qmx.err")"
[ "$status" -eq 0 ] || fail "qmx ended with $status: $(cat "$tmp/qmx.err")"
[ ! -s "$tmp/qmx.err" ] || fail "qmx wrote to stderr: $(cat "$tmp/qmx.err")"

created=$(find "$root" -newer "$tmp/installed")
[ -z "$created" ] || fail "written in the program folder: $created"
echo "installed program: ok"
