#!/usr/bin/env bash
# Installs the built library into a scratch prefix and builds hosts against that copy alone:
# one through the CMake package, one through pkg-config, plus the header on its own.
# Arguments: build dir, scratch dir, library dir under the prefix, expected version, cmake,
# CMake generator, C++ compiler.
set -euo pipefail
build=$1 work=$2 libdir=$3 version=$4 cmake=$5 generator=$6 cxx=$7
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Exactly the library with its links, the header, the pkg-config file and the CMake package.
expected="include/BertAcquisitionManagerLib.h
$libdir/cmake/ztbertmgr/ztbertmgrConfig.cmake
$libdir/cmake/ztbertmgr/ztbertmgrConfigVersion.cmake
$libdir/cmake/ztbertmgr/ztbertmgrTargets-CONFIG.cmake
$libdir/cmake/ztbertmgr/ztbertmgrTargets.cmake
$libdir/libztbertmgr.so
$libdir/libztbertmgr.so.1
$libdir/libztbertmgr.so.$version
$libdir/pkgconfig/ztbertmgr.pc"
installed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' \
  | sed 's|ztbertmgrTargets-[a-z]*\.cmake$|ztbertmgrTargets-CONFIG.cmake|' | LC_ALL=C sort)
[ "$installed" = "$(LC_ALL=C sort <<<"$expected")" ] \
  || fail "installed files differ from the expected set:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$installed") || true)"
[ "$(readlink "$prefix/$libdir/libztbertmgr.so")" = libztbertmgr.so.1 ] || fail "development link"
[ "$(readlink "$prefix/$libdir/libztbertmgr.so.1")" = "libztbertmgr.so.$version" ] || fail "SONAME link"

export LD_LIBRARY_PATH=$prefix/$libdir
run_host() {
  local out
  out=$("$1") || fail "$1 exited with $?"
  out=$(tail -n 1 <<<"$out")  # the library logs to standard output before it
  [ "$out" = "$version" ] || fail "$1 reported version '$out', expected $version"
}

# Through the CMake package.
"$cmake" -S "$here" -B "$work/cmake-host" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake-host.log" \
  || { cat "$work/cmake-host.log"; fail "configuring the CMake host"; }
"$cmake" --build "$work/cmake-host" >>"$work/cmake-host.log" \
  || { cat "$work/cmake-host.log"; fail "building the CMake host"; }
run_host "$work/cmake-host/host"

# Through pkg-config, with only the scratch prefix on its path.
flags=$(PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs ztbertmgr)
[ "$(PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig" pkg-config --modversion ztbertmgr)" = "$version" ] \
  || fail "pkg-config version"
# shellcheck disable=SC2086
"$cxx" -std=c++17 "$here/host.cpp" $flags -o "$work/pkg-config-host"
run_host "$work/pkg-config-host"

# The header alone, with no include folder but the installed one.
"$cxx" -std=c++17 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$prefix/include" "$here/HeaderAlone.cpp"

echo "installed library usable through the CMake package and pkg-config"
