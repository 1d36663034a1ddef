#!/bin/sh
# A look at the exchange with a spreadsheet program no one here wrote. Usage:
# spreadsheet_roundtrip.sh BUILD_FOLDER
# 1. qmx-cli writes CSV from a tab text with Chinese names and every status code; LibreOffice
#    Calc opens it as UTF-8 and saves it as xlsx, then as CSV and as tab text again; qmx-cli must
#    read both back to the same tab text (a spreadsheet writes -0.0 as 0).
# 2. qmx-cli writes the same recording as an Excel workbook; Calc under a German locale opens it
#    and saves CSV (decimal commas, quoted), semicolon CSV and tab text: below the header rows
#    each reads back to the same tab text, so the workbook holds the CSV's values.
# 3. A name outside ASCII saved by Calc as ISO-8859-1 reads back whole, the code page named.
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
check() { # FILE [qmx-cli options]: reads back to in.xls
  back=$1
  shift
  "$cli" convert "$back" again.xls --from xls "$@"
  if cmp -s in.xls again.xls; then echo "$back: read back equal"; else
    echo "$back: differs"; diff in.xls again.xls || true; status=1; fi
}
check csv/out.csv --english
check tab/out.txt --english

# The workbook under a German locale, with a profile of its own.
"$cli" convert in.xls book.xlsx --english
export HOME="$dir/de"
mkdir -p "$HOME"
de() { LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 soffice --headless "$@" >/dev/null; }
de --convert-to "csv:Text - txt - csv (StarCalc):44,34,76,1" book.xlsx --outdir "$dir/de-comma"
de --convert-to "csv:Text - txt - csv (StarCalc):59,34,76,1" book.xlsx --outdir "$dir/de-semi"
de --convert-to "txt:Text - txt - csv (StarCalc):9,34,76,1" book.xlsx --outdir "$dir/de-tab"
grep -q '"26,5"' de-comma/book.csv ||
  { echo "de-comma/book.csv: no decimal comma; Calc did not use the German locale"; status=1; }
for back in de-comma/book.csv de-semi/book.csv de-tab/book.txt; do
  # Rows 1-6 hold the header fields, row 7 is empty: the title row is row 8.
  tail -n +8 "$back" > "$back.body"
  check "$back.body" --english
done

# ISO-8859-1 from Calc: read in the English interface's code page, which is named.
printf 'Time\tMüller 5\r\n00:00:00\t1.5\r\n' > in.xls
"$cli" convert in.xls latin.xlsx --english
de --convert-to "csv:Text - txt - csv (StarCalc):59,34,12,1" latin.xlsx --outdir "$dir/latin"
tail -n +8 latin/latin.csv > latin/latin.body
check latin/latin.body --english 2> latin/err
cat latin/err
grep -q "WINDOWS-1252" latin/err || { echo "latin: the code page was not named"; status=1; }
exit $status
