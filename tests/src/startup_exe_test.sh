#!/usr/bin/env bash
# Starts the program without a display from a folder of its own: without a
# parameter it ends at once, saying only why; with a launch string it logs its
# start in the log folder beside the program and says that it needs a display.
set -u
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" >"$work/out0" 2>&1
[ $? -eq 0 ] || fail "no parameter: exit code $?"
grep -q "without a case link" "$work/out0" || fail "no parameter: does not say why: $(cat "$work/out0")"
[ "$(wc -l < "$work/out0")" -le 2 ] || fail "no parameter: printed more than why: $(cat "$work/out0")"

log="$(dirname "$exe")/log/Varnello.log"
before=$(grep -c "Varnello start" "$log" 2>/dev/null || true)
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" "webvarnello://ID=1" >"$work/out1" 2>&1
code=$?
[ $code -eq 1 ] || fail "no display: exit code $code"
grep -q "no graphical display" "$work/out1" || fail "no display: message missing: $(cat "$work/out1")"
[ -d "$(dirname "$exe")/log" ] || fail "no log folder beside the program"
after=$(grep -c "Varnello start" "$log" 2>/dev/null || true)
[ "${after:-0}" -gt "${before:-0}" ] || fail "the start was not logged in $log"
[ -z "$(ls -A "$work" | grep -v '^out')" ] || fail "files left in the starting folder: $(ls -A "$work")"
echo "ok"
