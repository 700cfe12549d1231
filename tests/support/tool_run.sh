# Shared by the tools' shell tests (sourced; they set $tool and $dir first).
fail() { echo "FAIL: $*" >&2; exit 1; }
# A Windows build's program runs under the emulator named by
# LLC_TOOL_EMULATOR (Wine) and writes its text with CR LF line ends: run
# takes the CRs out of its standard output, keeping its exit status.
run() {
  [ -n "${LLC_TOOL_EMULATOR:-}" ] || { "$tool" "$@"; return; }
  rc=0
  $LLC_TOOL_EMULATOR "$tool" "$@" >"$dir/stdout.crlf" || rc=$?
  tr -d '\r' <"$dir/stdout.crlf"
  return $rc
}
# The same, with standard output as the program wrote it.
run_bytes() { ${LLC_TOOL_EMULATOR:-} "$tool" "$@"; }
