#!/bin/sh
# llc-profile end to end: seal then read back through the "2" lookups and
# through open, a wrong key, get on plain files, dump, usage errors.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unset windir LLC_PROFILE_KEY_FILE || true
. "$(dirname "$0")/../../tests/support/tool_run.sh"

printf '[Sensor]\r\nport = 0x1F\r\nname = " a b "\r\n@pad = " a b "\r\n; comment\r\n' >"$dir/plain.ini"
kd=00112233445566778899

run seal "$dir/plain.ini" "$dir/sealed.ini" --key-data $kd
[ "$(head -c 2 "$dir/sealed.ini")" = II ] || fail "no magic"
[ "$(wc -c <"$dir/sealed.ini")" -eq $(( $(wc -c <"$dir/plain.ini") + 32 )) ] || fail "container size"

# The plain file's own bytes, CR LF line ends and all, on every platform.
run_bytes open "$dir/sealed.ini" --key-data $kd >"$dir/opened.ini"
cmp "$dir/plain.ini" "$dir/opened.ini" || fail "open does not give back the plain file"

[ "$(run get "$dir/sealed.ini" sensor PORT --int --encrypted --key-data $kd)" = 31 ] || fail "get --int --encrypted"
[ "$(run get "$dir/sealed.ini" sensor name --encrypted --key-data $kd)" = "a b" ] || fail "get --encrypted"
[ "$(run get "$dir/plain.ini" sensor @pad)" = " a b " ] || fail "get @ key"
[ "$(run get "$dir/plain.ini" sensor missing --default dflt)" = dflt ] || fail "get default"
[ "$(run get "$dir/sealed.ini" sensor port --int --default 5 --encrypted)" = 5 ] || fail "wrong key answers the default"

# A wrong key: exit 1 and one line that names the check value.
if run open "$dir/sealed.ini" >"$dir/out" 2>"$dir/err"; then fail "open with a wrong key succeeded"; else rc=$?; fi
[ $rc -eq 1 ] || fail "wrong key exit $rc"
[ "$(wc -l <"$dir/err")" -eq 1 ] || fail "more than one message"
grep -q "check value" "$dir/err" || fail "message: $(cat "$dir/err")"
[ ! -s "$dir/out" ] || fail "output despite a failure"

printf 'orphan=1\n[a]\nk=1\nK=2\njunk\n[A]\nk=3\n' >"$dir/dump.ini"
run dump "$dir/dump.ini" >"$dir/dump.out"
cat >"$dir/dump.expected" <<'END'
[a]
  k = "1"
  K = "2"  ; duplicate key: never found
[A]  ; duplicate section: its keys are never found
  k = "3"
; 1 key line before the first section (dropped), 1 line skipped
END
diff "$dir/dump.expected" "$dir/dump.out" || fail "dump"
run dump "$dir/sealed.ini" --encrypted --key-data $kd | grep -q '@pad = " a b "' || fail "dump --encrypted"

# Names without a separator stand, for seal as for open, for the file under
# $windir that the lookups read; ./NAME stays in the current directory. Not
# under Wine: it gives its programs its own windir (C:\windows), whatever
# the caller's environment says.
if [ -z "${LLC_TOOL_EMULATOR:-}" ]; then
  mkdir "$dir/win" "$dir/cwd"
  cp "$dir/plain.ini" "$dir/win/w.ini"
  (cd "$dir/cwd" && windir="$dir/win" "$tool" seal w.ini w.dat --key-data $kd) || fail "seal through \$windir"
  [ -f "$dir/win/w.dat" ] && [ ! -e "$dir/cwd/w.dat" ] || fail "seal did not write under \$windir"
  (cd "$dir/cwd" && windir="$dir/win" "$tool" open w.dat --key-data $kd) >"$dir/opened-win.ini" || fail "open through \$windir"
  cmp "$dir/plain.ini" "$dir/opened-win.ini" || fail "open through \$windir gives another file"
  (cd "$dir/cwd" && windir="$dir/win" "$tool" seal w.ini ./here.dat --key-data $kd) || fail "seal to ./NAME"
  [ -f "$dir/cwd/here.dat" ] || fail "./NAME not written in the current directory"
  if (cd "$dir/cwd" && windir="$dir/win" "$tool" seal missing.ini x.dat 2>"$dir/err"); then fail "missing IN accepted"; fi
  grep -q "missing.ini ($dir/win/missing.ini) cannot be opened" "$dir/err" || fail "message: $(cat "$dir/err")"
fi

run --help | grep -q "usage: llc-profile" || fail "--help"
if run seal "$dir/plain.ini" 2>/dev/null; then fail "usage error accepted"; else rc=$?; fi
[ $rc -eq 2 ] || fail "usage exit $rc"
if run open "$dir/plain.ini" --key-data 0011 2>/dev/null; then fail "short key data accepted"; else rc=$?; fi
[ $rc -eq 2 ] || fail "short key data exit $rc"
# An answer that cannot be written (a full disk: the device that is always
# full) fails with one message instead of exiting 0. Not under Wine.
if [ -z "${LLC_TOOL_EMULATOR:-}" ] && [ -w /dev/full ]; then
  for args in "get $dir/plain.ini sensor port" "dump $dir/plain.ini" "open $dir/sealed.ini --key-data $kd" "--help"; do
    # shellcheck disable=SC2086
    if "$tool" $args >/dev/full 2>"$dir/err"; then fail "$args: unwritten output reported as done"; else rc=$?; fi
    [ $rc -eq 1 ] || fail "$args: unwritten output exit $rc"
    [ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q "cannot write to standard output" "$dir/err" ||
      fail "$args: message: $(cat "$dir/err")"
  done
fi
echo "llc-profile: all checks passed"
