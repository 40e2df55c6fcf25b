#!/bin/sh
# Runs a Windows program under wine, headless, in a fresh prefix of its own that is removed
# afterwards; file arguments are given as Unix paths and passed on as wine's Z: paths.
#   wine-run.sh <wine> <program.exe> <file>...
set -u
wine=$1 program=$2
shift 2
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/orvane-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
count=$#
for f in "$@"; do
  case $f in
    /*) f="Z:$(printf '%s' "$f" | tr / '\\')" ;;
  esac
  set -- "$@" "$f"
done
shift "$count"
"$wine" "$program" "$@" 2>"$WINEPREFIX/stderr"
status=$?
# wine's own start-up remarks go to stderr; show them only when the run failed.
[ $status -eq 0 ] || cat "$WINEPREFIX/stderr" >&2
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
exit $status
