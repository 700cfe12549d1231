#!/bin/sh
# install_test.sh BUILD_DIR CLIENT_DIR CC CFLAGS
# Installs the build into a temporary prefix, runs the installed tools (they
# find the installed library by themselves), then builds and runs the C99
# client against it with CMake (find_package) and with pkg-config.
set -eu
build=$1
client=$2
cc=$3
cflags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== installed tools"
for tool in llc-profile llc-jpeg llc-trace; do
  if [ -x "$prefix/bin/$tool" ]; then
    env -u LD_LIBRARY_PATH "$prefix/bin/$tool" --help >/dev/null || { echo "installed $tool does not run"; exit 1; }
  fi
done

echo "== CMake client"
cmake -S "$client" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$prefix/lib:${LD_LIBRARY_PATH:-} "$work/cmake/client"

echo "== pkg-config client"
pcdir=$(dirname "$(find "$prefix" -name llc.pc | head -n1)")
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs llc)
# shellcheck disable=SC2086
"$cc" -std=c99 -pedantic -Wall -Werror $cflags "$client/client.c" -o "$work/pc-client" $flags
LD_LIBRARY_PATH=$prefix/lib:${LD_LIBRARY_PATH:-} "$work/pc-client"
