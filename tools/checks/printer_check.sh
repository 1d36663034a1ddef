#!/bin/sh
# A look at printing through a printer system no one here wrote: CUPS with a cups-pdf queue whose
# own paper is A4, made the default printer of the check's programs. The program's window, with
# the toolkit's own Print Setup and print dialogs answered as a person would, chooses Letter,
# reopens Print Setup, and prints the chart page of a small recording with Print Direct and
# Print: the PDFs the queue writes must be Letter (612 x 792 pts) and carry the document's
# title. The print tests that answer the dialogs themselves run beside the queue and must send
# it nothing. Starts cupsd when it is not running and stops it again; the queue is removed at
# the end. Usage: printer_check.sh BUILD_FOLDER
set -eu
bin="$(cd "$1" && pwd)/bin"
queue=QMX_CHECK_PDF
# cups-pdf writes the files of a user's jobs into ~/PDF of that user.
output="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

cupsd_pid=""
cleanup() {
  $SUDO lpadmin -x "$queue" 2>/dev/null || true
  if [ -n "$cupsd_pid" ]; then
    $SUDO kill "$cupsd_pid" 2>/dev/null || true
    wait "$cupsd_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  $SUDO cupsd -f &
  cupsd_pid=$!
  tries=0
  until lpstat -r 2>/dev/null | grep -q "is running"; do
    tries=$((tries + 1))
    [ $tries -le 50 ] || { echo "cupsd did not start"; exit 1; }
    sleep 0.2
  done
fi
$SUDO lpadmin -p "$queue" -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd \
  -o PageSize=A4 2>/dev/null
mkdir -p "$output"
echo "queue $queue, its own paper: $(lpoptions -p "$queue" -l | grep '^PageSize' | grep -o '\*[^ ]*')"

# Until the queue has finished every job (at most a minute).
wait_idle() {
  tries=0
  while [ -n "$(lpstat -o "$queue")" ] && [ $tries -lt 300 ]; do
    tries=$((tries + 1))
    sleep 0.2
  done
}

# The programs' default printer is the queue (CUPS reads LPDEST), the system's stays as it is.
export LPDEST="$queue"
jobs_before=$(lpstat -W completed -o "$queue" | wc -l)
status=0
"$bin/test_app" --gtest_filter='PrintAppTest.*:-PrintAppTest.Toolkit*' || status=1
"$bin/test_platform" --gtest_filter='PrintTest.*:PrintToPdf.*' || status=1
wait_idle
jobs_after=$(lpstat -W completed -o "$queue" | wc -l)
if [ "$jobs_after" != "$jobs_before" ]; then
  echo "the tests that answer the dialogs sent $((jobs_after - jobs_before)) jobs to $queue"
  status=1
fi

QMX_PRINTER_QUEUE="$queue" QMX_PRINTER_OUTPUT="$output" \
  "$bin/test_app" --gtest_filter='PrintAppTest.ToolkitDialogs*' || status=1
wait_idle
echo "jobs the queue finished:"
lpstat -W completed -o "$queue" | tail -n 2
exit $status
