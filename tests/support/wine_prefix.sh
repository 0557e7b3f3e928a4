#!/bin/sh
# Makes the Wine prefix, or brings it up to date, waits until Wine is done with it, and starts
# the server the tests share:
#   wine_prefix.sh WINEBOOT WINESERVER
# Where a prefix holds a stale temporary directory, Wine mends it and asks for the same command
# again ("fixed a temporary directory error, please try running the same command again"), so
# that answer is followed by one more try.
set -u
wineboot=$1
wineserver=$2

boot() {
  output=$("$wineboot" --init 2>&1)
  status=$?
  printf '%s\n' "$output"
  return "$status"
}

boot
status=$?
case $output in
  *"try running the same command again"*)
    echo "wine_prefix: Wine mended its prefix; trying once more"
    boot
    status=$?
    ;;
esac
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
"$wineserver" --wait || exit
# The tests' Wine processes share one server, and the processes Wine runs beside a program (its
# services, its desktop), all started here with nothing of this test's output: those that a
# test's own Wine process started would hold that test's output open until they end, after every
# other test, and CTest would count that test as running until then. The server goes once it has
# had no client for half a minute.
"$wineserver" -p30 < /dev/null > /dev/null 2>&1 || exit
"$wineboot" < /dev/null > /dev/null 2>&1
