#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehavior-
# Sanitizer in build-asan/ (build/ is left alone); any report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
source scripts/sanitizer-env.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBEL_SANITIZE=address,undefined \
      -DZORBEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The kill test (label kill) runs in the plain build only: it checks what a
# kill leaves on disk, which the sanitizers do not change, and takes minutes.
QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300 -LE kill
