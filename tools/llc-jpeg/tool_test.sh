#!/bin/sh
# llc-jpeg end to end on the generated seed streams: conversion, the
# compensation images, --info, rejected streams and usage errors.
set -eu
tool=$1
corpus=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../../tests/support/tool_run.sh"
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

run "$corpus/h2v2-48x32" "$dir/out.bmp"
[ "$(head -c 2 "$dir/out.bmp")" = BM ] || fail "no BMP magic"
[ "$(le32 "$dir/out.bmp" 18)" -eq 48 ] || fail "width"
[ "$(le32 "$dir/out.bmp" 22)" -eq 32 ] || fail "height"
[ "$(wc -c <"$dir/out.bmp")" -eq $((1078 + 48 * 32)) ] || fail "file size"

run --compensate 1 "$corpus/h2v2-48x32" "$dir/c1.bmp"
run --compensate 2 "$corpus/h2v2-48x32" "$dir/c2.bmp"
cmp -s "$dir/out.bmp" "$dir/c1.bmp" && fail "compensation 1 wrote the plain picture"
[ "$(wc -c <"$dir/c2.bmp")" -eq $((1078 + 48 * 32)) ] || fail "compensation 2 size"

run --info "$corpus/h1v1-dri3" >"$dir/info"
grep -q '^size: 40 x 24$' "$dir/info" || fail "info size: $(cat "$dir/info")"
grep -q '^sampling: H1V1' "$dir/info" || fail "info sampling"
grep -q '^restart interval: 3 MCUs$' "$dir/info" || fail "info restart"
grep -q '^huffman tables: 4$' "$dir/info" || fail "info tables"

# A rejected stream: exit 1, one message, no output file.
printf 'not a jpeg' >"$dir/bad.jpg"
if run "$dir/bad.jpg" "$dir/bad.bmp" 2>"$dir/err"; then fail "accepted a bad stream"; else rc=$?; fi
[ $rc -eq 1 ] || fail "bad stream exit $rc"
[ "$(wc -l <"$dir/err")" -eq 1 ] || fail "message lines"
[ ! -e "$dir/bad.bmp" ] || fail "output for a bad stream"
# A compensation that refuses the size.
run "$corpus/grey-8x8" "$dir/small.bmp"
if run --compensate 2 "$corpus/grey-8x8" "$dir/small2.bmp" 2>/dev/null; then fail "compensation 2 of 8x8"; else rc=$?; fi
[ $rc -eq 1 ] || fail "refused filter exit $rc"
# Files and usage.
if run "$dir/missing.jpg" "$dir/x.bmp" 2>/dev/null; then fail "missing input"; else rc=$?; fi
[ $rc -eq 3 ] || fail "missing input exit $rc"
if run --compensate 3 a b 2>/dev/null; then fail "bad option value"; else rc=$?; fi
[ $rc -eq 2 ] || fail "usage exit $rc"
if run onlyone 2>/dev/null; then fail "one file"; else rc=$?; fi
[ $rc -eq 2 ] || fail "usage exit $rc"
run --help | grep -q '^usage: llc-jpeg' || fail "help"
# Text that cannot be written (a full disk: the device that is always full)
# is a file error with one message, not a success. Not under Wine.
if [ -z "${LLC_TOOL_EMULATOR:-}" ] && [ -w /dev/full ]; then
  for args in "--info $corpus/h1v1-dri3" "--help"; do
    # shellcheck disable=SC2086
    if "$tool" $args >/dev/full 2>"$dir/err"; then fail "$args: unwritten output reported as done"; else rc=$?; fi
    [ $rc -eq 3 ] || fail "$args: unwritten output exit $rc"
    [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q "cannot write to standard output" "$dir/err" ||
      fail "$args: message: $(cat "$dir/err")"
  done
fi
echo "llc-jpeg ok"
