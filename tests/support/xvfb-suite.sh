#!/usr/bin/env bash
# Runs a test program on a virtual X server of its own:
#
#   xvfb-suite.sh WxHxD program [arguments...]
#
# The server takes the first display from 100 up whose number it can lock
# (the X server's own lock is atomic: two suites, or two test runs on one
# machine, never share a display, and a number taken meanwhile is passed
# over), so the displays people use by hand below 100 are never taken. It
# answers only this suite (a cookie of its own), and never resets when its
# last client leaves: a test that kills the program and starts it again finds
# the same server ready, not one closing down. The program starts once the
# server says it is ready, and the server ends with the program.
set -u
screen=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/varnello-xvfb.XXXXXX")
server=
program=
finish() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null; fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
cookie=$(mcookie)
: >"$work/auth"
number=100
shown=
while [ -z "$shown" ]; do
  while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  if [ "$number" -gt 2000 ]; then
    echo "xvfb-suite: no free X display" >&2
    exit 1
  fi
  xauth -q -f "$work/auth" add ":$number" . "$cookie"
  rm -f "$work/ready"
  mkfifo "$work/ready"
  # The server writes its display number to the pipe once clients can
  # connect; a server that cannot take the number ends, closing the pipe
  # empty.
  Xvfb ":$number" -screen 0 "$screen" -noreset -nolisten tcp -auth "$work/auth" -displayfd 3 \
    3>"$work/ready" 2>>"$work/server.log" &
  server=$!
  read -r -t 60 shown <"$work/ready" || shown=
  if [ -z "$shown" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
    number=$((number + 1))
    tries=$((${tries:-0} + 1))
    if [ "$tries" -ge 20 ]; then
      echo "xvfb-suite: the X server did not start:" >&2
      cat "$work/server.log" >&2
      exit 1
    fi
  fi
done
DISPLAY=":$number" XAUTHORITY="$work/auth" "$@" &
program=$!
wait "$program"
status=$?
program=
exit "$status"
