#!/bin/sh
# Compares the dynamic symbols that libllc.so defines with tests/exports.txt:
# nothing missing, nothing extra.
set -eu
lib=$1
list=$2
actual=$(mktemp)
expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWiV]$/ || $2 ~ /^[BDR]$/ {print $3}' | sed 's/@.*//' | sort -u >"$actual"
grep -v '^[[:space:]]*\(#.*\)\?$' "$list" | sort -u >"$expected"
if ! diff -u "$expected" "$actual"; then
  echo "exports of $lib differ from $list ('-' missing, '+' extra)" >&2
  exit 1
fi
echo "$(wc -l <"$expected") exports match"
