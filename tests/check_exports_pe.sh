#!/bin/sh
# Compares the names in the export table of llc.dll (objdump -p) with
# tests/exports.txt: nothing missing, nothing extra.
set -eu
objdump=$1
dll=$2
list=$3
actual=$(mktemp)
expected=$(mktemp)
trap 'rm -f "$actual" "$expected"' EXIT
# The name pointer table lists one "[ordinal] name" line per export.
"$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next}
  t && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ {print $NF; next}
  t && NF == 0 {t = 0}' | sort -u >"$actual"
grep -v '^[[:space:]]*\(#.*\)\?$' "$list" | sort -u >"$expected"
if ! diff -u "$expected" "$actual"; then
  echo "exports of $dll differ from $list ('-' missing, '+' extra)" >&2
  exit 1
fi
echo "$(wc -l <"$expected") exports match"
