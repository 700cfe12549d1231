#!/bin/sh
# Runs every benchmark program of a release build. Each prints its own
# "bench NAME: ratio R (target ...) ok|short" lines; the full Google Benchmark
# output of each goes to BUILD/bench-NAME.txt.
set -eu
build=$1
status=0
for exe in $(find "$build/bench" -maxdepth 2 -type f -perm -u+x -name 'bench_*' | sort); do
  name=$(basename "$exe")
  out="$build/$name.txt"
  if ! "$exe" --benchmark_color=false --benchmark_out="$build/$name.json" --benchmark_out_format=json >"$out" 2>&1; then
    echo "bench $name: failed (see $out)"
    status=1
  fi
  # Google Benchmark colours its table; the ratio lines may follow a colour code.
  sed 's/\x1b\[[0-9;]*m//g' "$out" | grep '^bench ' || echo "bench $name: no ratio lines (see $out)"
done
exit $status
