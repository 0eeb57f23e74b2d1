#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once in a normal build and
# once with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== build (RelWithDebInfo)"
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests (RelWithDebInfo)"
ctest --test-dir build/release --output-on-failure -j"$(nproc)"
echo "== the Debian package: lintian, then installed, played and removed in a clean root"
bash scripts/package-test.sh build/release

echo "== build (address + undefined sanitizers)"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF
echo "== tests (address + undefined sanitizers)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j"$(nproc)"
