#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the sanitizer build
# of the whole suite (build-asan/), each fuzz target for a short time
# (build-fuzz/, with clang), then the plain build's suite (build/). The run
# stops at the first part that fails. JOBS sets the parallel jobs (all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
scripts/install-deps.sh
JOBS=$jobs scripts/sanitize.sh
JOBS=$jobs scripts/fuzz.sh
echo "== the tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"
