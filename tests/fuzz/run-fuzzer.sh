#!/usr/bin/env bash
# Replays a fuzz target's seed corpus (every crash ever found is kept there)
# and fuzzes a few seconds more. New inputs go to a scratch folder; a crash
# or a leak fails the run, its input written beside the target.
#   run-fuzzer.sh <target> <seed folder> [seconds]
set -u
bin=$1
seeds=$2
seconds=${3:-1}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$(dirname "$bin")/artifacts"
mkdir -p "$artifacts"
# A hang is a failure too (tests/fuzz/FuzzCpuWatch.cpp). This build is
# unoptimised and instrumented, and the crown outline's largest corpus inputs
# take a few seconds of CPU in it (more on a loaded machine): the bound is
# thirty seconds, far below a hang's minutes.
export VARNELLO_FUZZ_CPU_LIMIT=${VARNELLO_FUZZ_CPU_LIMIT:-30}
# The same mutations every run (FUZZ_SEED picks others), so a failure found
# here is found again on the next run of the same build.
exec "$bin" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/$(basename "$bin")-" "$work" "$seeds"
