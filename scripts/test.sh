#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the plain build's
# suite (build/), then the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), then each fuzz target for
# FUZZ_SECONDS (20) under the same sanitizers (build-fuzz/, with clang;
# skipped without it). The run stops at the first part that fails; each
# part prints how long it took. JOBS sets the parallel jobs (all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
scripts/install-deps.sh

part() {  # name command...
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}
plain() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$jobs"
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"
}
part "the plain build and its tests" plain
JOBS=$jobs part "the sanitizer build and its tests" scripts/sanitize.sh
JOBS=$jobs part "fuzzing" scripts/fuzz.sh
