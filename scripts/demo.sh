#!/bin/sh
# Runs the demo client of a build in a new temporary directory, then shows
# the trace file it wrote there with llc-trace show and llc-trace stats.
# Usage: scripts/demo.sh BUILD_DIR
set -eu
build=${1:?usage: scripts/demo.sh BUILD_DIR}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$("$build/examples/llc_demo" "$dir")
echo "$out" | sed '$d'
trace=$(echo "$out" | tail -n 1)
echo "$trace"
echo
echo "==== llc-trace show $trace"
"$build/tools/llc-trace/llc-trace" show "$trace"
echo
echo "==== llc-trace stats $trace"
"$build/tools/llc-trace/llc-trace" stats "$trace"
