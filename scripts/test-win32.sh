#!/bin/sh
# Builds the 32-bit Windows preset (llc.dll, the tools and the test programs)
# and runs the test suite under Wine: headless, in a private Wine prefix under
# build/win32 that is made on the first run. Then checks that files written on
# one platform are read alike on the other (tests/cross_platform.sh, with the
# tools of the Linux default build). Installs mingw-w64 and Wine first
# when they are missing (scripts/ensure-win32-deps.sh).
set -eu
cd "$(dirname "$0")/.."
scripts/ensure-win32-deps.sh

export WINEPREFIX="$PWD/build/win32/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser installs
export DISPLAY=

cmake --preset win32 >/dev/null
cmake --build --preset win32

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
# One wineserver for the whole run instead of one per test program (after
# the one that wineboot may have left has saved the prefix and gone). The
# system processes that Wine starts with the first program live as long as
# the server and keep that program's output open, so they are started here,
# writing nowhere, rather than by a test whose output CTest waits on.
wineserver -w
wineserver -p
wineboot >/dev/null 2>&1 </dev/null
rc=0
ctest --preset win32 || rc=$?
# Files across platforms, against the Linux build's tools.
if [ $rc = 0 ]; then
  echo "==== files across platforms"
  cmake --preset default >/dev/null
  cmake --build --preset default --target llc-trace llc-profile llc-jpeg llc_cross_trace_writer jpeg_seed_corpus
  tests/cross_platform.sh build/default build/win32 || rc=$?
fi
wineserver -k 2>/dev/null || true
exit $rc
