#!/usr/bin/env bash
# Builds the program and its tools the ways a packager or a user would, with
# warnings not stopping the build (VELQUIST_WERROR off, the default) and no
# tests (BUILD_TESTING=OFF, so GoogleTest and Google Benchmark are not looked
# for: finding them is disabled outright), then checks the Debian package:
#   release  gcc, CMAKE_BUILD_TYPE=Release
#   debian   gcc, Debian's flags from dpkg-buildflags (CMAKE_BUILD_TYPE=None, as
#            debhelper builds), then cpack and lintian: any error or warning fails
#   clang    clang, CMAKE_BUILD_TYPE=MinSizeRel
# Each variant is a unity build (CMakeLists.txt) in build-variants/NAME/.
# Prints the time each one took.
# Usage: scripts/build_variants.sh [NAME...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
root=build-variants
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(release debian clang)

# Configure without the test libraries: any find_package of them would fail.
no_test_libs=(-DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
              -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -Dbenchmark_DIR=/nonexistent
              -DGTest_DIR=/nonexistent)

configure_and_build() { # dir, cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" "${no_test_libs[@]}" -DCMAKE_UNITY_BUILD=ON "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; echo "build_variants: configure of $dir failed" >&2; return 1; }
  cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1 ||
    { tail -n 60 "$dir.build.log"; echo "build_variants: build of $dir failed" >&2; return 1; }
  grep -E 'warning:' "$dir.build.log" | sort -u | sed "s|^|$(basename "$dir"): |" || true
}

mkdir -p "$root"
for v in "${variants[@]}"; do
  start=$SECONDS
  dir=$root/$v
  case $v in
    release)
      configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release
      # The same configure with the tests on must fail for want of GoogleTest:
      # the switches above do hide the test libraries.
      if cmake -S . -B "$root/tests-without-gtest" "${no_test_libs[@]}" -DBUILD_TESTING=ON \
          >"$root/tests-without-gtest.log" 2>&1; then
        echo "build_variants: configure with tests on found GoogleTest although it was hidden" >&2
        exit 1
      fi
      grep -q 'CMAKE_DISABLE_FIND_PACKAGE_GTest' "$root/tests-without-gtest.log"
      ;;
    clang)
      CC=clang CXX=clang++ configure_and_build "$dir" -DCMAKE_BUILD_TYPE=MinSizeRel ;;
    debian)
      # CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS as Debian's package builds set them.
      (
        eval "$(dpkg-buildflags --export=sh)"
        # CMake reads no CPPFLAGS: debhelper adds them to the compiler flags.
        export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
        configure_and_build "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr
      )
      rm -f "$dir"/*.deb
      (cd "$dir" && cpack -G DEB >cpack.log 2>&1) ||
        { cat "$dir/cpack.log"; echo "build_variants: cpack failed" >&2; exit 1; }
      deb=$(ls "$dir"/velquist_*.deb)
      # Fails on any error or warning; the package's documented overrides apply.
      lintian --no-cfg --fail-on error,warning --display-info "$deb" ||
        { echo "build_variants: lintian found errors or warnings in $deb" >&2; exit 1; }
      ;;
    *) echo "build_variants: unknown variant $v" >&2; exit 2 ;;
  esac
  echo "build_variants: $v built in $((SECONDS - start)) s"
done
