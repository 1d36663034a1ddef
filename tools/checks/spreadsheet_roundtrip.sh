#!/bin/sh
# A look at the exchange with a spreadsheet program no one here wrote: qmx-cli writes CSV from a
# tab text with Chinese names and every status code, LibreOffice Calc opens it as UTF-8 and saves
# it as xlsx, then as CSV and as tab text again; qmx-cli must read both back to the same tab text
# (a spreadsheet writes -0.0 as 0). Usage: spreadsheet_roundtrip.sh BUILD_FOLDER
set -eu
cli="$(cd "$1" && pwd)/bin/qmx-cli"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf 'Time\t炉温\toven, "top"\tCH3\r\n00:00:00\t25.0\t----\t-12.5\r\n00:00:10\tError\tOver\t1000.0\r\n100:00:00\t0.0\t26.5\t27.5\r\n' > in.xls
"$cli" convert in.xls out.csv --english
export HOME="$dir" # a profile of its own
soffice --headless --infilter="CSV:44,34,76,1" --convert-to xlsx out.csv --outdir "$dir" >/dev/null
soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):44,34,76,1" out.xlsx \
  --outdir "$dir/csv" >/dev/null
soffice --headless --convert-to "txt:Text - txt - csv (StarCalc):9,34,76,1" out.xlsx \
  --outdir "$dir/tab" >/dev/null
status=0
for back in csv/out.csv tab/out.txt; do
  "$cli" convert "$back" again.xls --from xls --english
  if cmp -s in.xls again.xls; then echo "$back: read back equal"; else
    echo "$back: differs"; diff in.xls again.xls || true; status=1; fi
done
exit $status
