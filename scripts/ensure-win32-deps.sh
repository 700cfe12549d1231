#!/bin/sh
# Installs what the Windows build and its test run need, when some of it is
# missing: the i686 mingw-w64 cross compiler, and Wine with its 32-bit part
# (which needs the i386 architecture in dpkg). As root it installs with
# apt-get; otherwise it prints the commands to run and fails. Kept apart from
# ensure-deps.sh because the Linux builds need none of it.
set -eu
packages="g++-mingw-w64-i686 wine wine32:i386"
installed() {
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  case "$status" in *"install ok installed"*) return 0 ;; esac
  return 1
}
missing=""
for p in $packages; do
  installed "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "missing packages:$missing" >&2
  echo "run: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
