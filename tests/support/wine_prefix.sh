#!/bin/sh
# Makes the Wine prefix, or brings it up to date, and waits until Wine is done with it:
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
"$wineserver" --wait
