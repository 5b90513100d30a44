#!/bin/sh
# Runs a Windows test program under Wine in a pseudo-terminal of 80x25 rows
# and columns, since Wine gives a console only to a program run in a
# terminal, at 1 January 1996 noon (libfaketime, preloaded into Wine's own
# processes; the monotonic clock and file times are left alone). The
# program's own report goes to a file, not to the console it tests; it is
# printed when the program fails. Exits with the program's status.
#
#   run_in_console.sh PROGRAM.exe WINEPREFIX
set -eu
program=$1
prefix=$2
faketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The report as Wine names the file: the host's "/" is drive Z:.
report_windows="Z:$(printf '%s' "$work/report.xml" | tr / '\\')"
# script forwards its standard input to the terminal, and at its end types
# something of its own: a FIFO that this shell holds open gives it an input
# that neither sends anything nor ends, so only the tests type keys.
mkfifo "$work/quiet"
exec 3<>"$work/quiet"
status=0
script -qec "stty rows 25 cols 80; \
  LD_PRELOAD='$faketime' FAKETIME='@1996-01-01 12:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 \
  WINEDEBUG=-all WINEPREFIX='$prefix' wine '$program' '--gtest_output=xml:$report_windows' \
  >'$work/report.txt' 2>&1" \
  /dev/null <&3 >"$work/terminal.log" 2>&1 || status=$?
exec 3>&-
if [ ! -f "$work/report.xml" ]; then
  echo "no report from $program (status $status); what the terminal showed:"
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/terminal.log" | tr -d '\r' | tail -n 40
  exit 1
fi
grep -o 'tests="[0-9]*" failures="[0-9]*"' "$work/report.xml" | head -n 1
if [ "$status" -ne 0 ]; then
  cat "$work/report.txt"
fi
exit "$status"
