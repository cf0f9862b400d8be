#!/usr/bin/env bash
# Starts the program with a launch link that carries an access token and
# reads its command line the way any local user can (/proc/<pid>/cmdline):
# once start-up has taken the launch string, the token is no longer there.
set -u
exe="$1"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

token="tok-$RANDOM$RANDOM-secret"
cd "$work"
# No server is configured, so start-up ends at once at the patient record's
# message box and the program waits there.
XDG_CONFIG_HOME="$work/config" VARNELLO_SERVER_CONFIG="$work/none.xml" QT_QPA_PLATFORM=offscreen \
  "$exe" "webvarnello://ID=1001&phase=Data3&Token=$token" >"$work/out" 2>&1 &
pid=$!

for _ in $(seq 1 200); do
  [ -r "/proc/$pid/cmdline" ] || fail "the program ended: $(cat "$work/out")"
  cmdline="$(tr '\0' ' ' < "/proc/$pid/cmdline")"
  # Until the shell's child has become the program, its command line is
  # this script's own.
  case "$cmdline" in "$exe "*) ;; *bash*) sleep 0.05; continue ;; esac
  case "$cmdline" in
    "") fail "the program ended: $(cat "$work/out")" ;;
    *"$token"*) sleep 0.05 ;;
    *"$(basename "$exe")"*) echo "ok"; exit 0 ;;
    *) fail "unexpected command line: $cmdline" ;;
  esac
done
fail "the token is still in /proc/$pid/cmdline after 10 s"
