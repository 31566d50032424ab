#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses nothing else: `zel init --demo` and
# `zel close` from the installed command, the example hosts built with find_package(zel) and with
# pkg-config and each closing the demo order, then the Debian package built and checked.
#
#   scripts/test_install.sh [BUILD_DIR]      (default build; the tree must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d /tmp/zel-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
passes=0
check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure
  local what=$1; shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
sale_number() { grep -Eq '"result": ?"[0-9]{10}"' "$1"; }

cmake --install "$build" --prefix "$prefix" >/dev/null
export PATH="$prefix/bin:$PATH"
unset ZEL_DATABASE ZEL_PARTNER_DIR

# The installed command, on a fresh demo database of its own.
fresh_home() {
  export ZEL_HOME="$work/$1"
  mkdir -p "$ZEL_HOME"
  "$prefix/bin/zel" init --demo >/dev/null
}
fresh_home command
"$prefix/bin/zel" close examples/table_order.json >"$work/close.json" || true
check "installed zel init --demo and zel close record the demo order" sale_number "$work/close.json"
ZEL_PARTNER_DIR="$work/no-such-folder" "$prefix/bin/zel" call PartnerPackageStatus >"$work/partners.json" || true
check "a missing partner folder is named in the package status" \
  grep -q "partner folder $work/no-such-folder does not exist" "$work/partners.json"

# The example hosts against the installed tree: the CMake package…
cmake -S examples/host -B "$work/hosts" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null
ninja -C "$work/hosts" >/dev/null
fresh_home c-host
"$work/hosts/c_host" examples/table_order.json >"$work/c_host.json" || true
check "the C host (find_package) closes the demo order" sale_number "$work/c_host.json"
fresh_home cpp-host
check "the C++ host (find_package) closes the demo order and reads its total" \
  "$work/hosts/cpp_host" examples/table_order.json

# …and pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir zel)
cc -std=c11 -o "$work/c_host_pc" examples/host/c_host.c $(pkg-config --cflags --libs zel) \
  -Wl,-rpath,"$libdir"
c++ -std=c++17 -o "$work/cpp_host_pc" examples/host/cpp_host.cpp \
  $(pkg-config --cflags --libs zel) -Wl,-rpath,"$libdir"
fresh_home c-host-pc
"$work/c_host_pc" examples/table_order.json >"$work/c_host_pc.json" || true
check "the C host (pkg-config) closes the demo order" sale_number "$work/c_host_pc.json"
fresh_home cpp-host-pc
check "the C++ host (pkg-config) closes the demo order" "$work/cpp_host_pc" examples/table_order.json
check "the library carries its SONAME" \
  bash -c "objdump -p '$prefix/lib/libzel90000.so' | grep -q 'SONAME *libzel90000.so.1'"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents.txt"
for path in /usr/bin/zel /usr/lib/libzel90000.so.1 /usr/include/zel/zel.h /usr/include/zel/zel.hpp \
            /usr/lib/cmake/zel/zelConfig.cmake /usr/lib/pkgconfig/zel.pc \
            /usr/lib/zel/partners/libNax00001.so /usr/lib/systemd/system/zel.service \
            /etc/zel/zel.env /usr/share/zel/schema/sqlite.sql; do
  check "the package holds $path" grep -qx -- "$path" "$work/contents.txt"
done
check "the package holds no test or build file" \
  bash -c "! grep -Eq 'zel_tests|/tests?/|CMakeFiles|_bench|\.o\$' '$work/contents.txt'"
check "the package depends on the runtime libraries" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q libsqlite3 && dpkg-deb -f '$deb' Depends | grep -q libpq &&
           dpkg-deb -f '$deb' Depends | grep -q libtcmalloc-minimal4"
check "the package marks the environment file as a configuration file" \
  bash -c "dpkg-deb -I '$deb' conffiles | grep -qx /etc/zel/zel.env"
# Unpacked into a throwaway root: the maintainer scripts (user, systemd) belong to a real system.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
check "dpkg unpacks the package into a throwaway root" \
  bash -c "dpkg --root='$root' --force-depends --force-not-root --unpack '$deb' >/dev/null"
check "the unpacked command runs" bash -c "LD_LIBRARY_PATH='$root/usr/lib' '$root/usr/bin/zel' 2>&1 | grep -q usage"

echo "install test: $passes checks passed, $failures failed"
[ "$failures" -eq 0 ]
