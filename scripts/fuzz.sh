#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (build/ is left alone) and runs
# each for FUZZ_SECONDS (20) from its seed corpus in the tree. Any report
# (crash, leak, undefined behaviour, timeout, memory limit) fails the run and
# is printed with the target's name and the input that caused it. Without
# clang and its libFuzzer the run is skipped with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-20}
out=build-fuzz/runs

cxx=$(command -v clang++ || true)
cc=$(command -v clang || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
    echo "== fuzzing skipped: clang is not installed"
    exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    echo "== fuzzing skipped: clang has no libFuzzer here (libclang-rt-dev)"
    exit 0
fi

source scripts/sanitizer-env.sh
CC="$cc" CXX="$cxx" cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBEL_FUZZ=ON \
    -DZORBEL_SANITIZE=address,undefined -DZORBEL_WITH_QT=OFF -DZORBEL_BUILD_TESTS=OFF \
    -DZORBEL_BUILD_BENCH=OFF >/dev/null
mapfile -t lines <build-fuzz/fuzz/targets.txt
names=()
for l in "${lines[@]}"; do names+=("${l%% *}"); done
cmake --build build-fuzz -j"$jobs" --target "${names[@]}"

echo "== fuzzing ${#names[@]} targets for ${seconds} s each"
rm -rf "$out"
run_one() {  # name seed-folder
    local name=$1 seeds=$2 dir="$out/$1"
    mkdir -p "$dir/corpus"
    # New inputs go to the copy in build-fuzz; the seeds in the tree stay as they are.
    if "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$seeds" >"$dir/log" 2>&1; then
        echo ok >"$dir/result"
    else
        echo failed >"$dir/result"
    fi
}
running=0
for l in "${lines[@]}"; do
    run_one ${l} &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=()
for name in "${names[@]}"; do
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name/log" | tail -1)
    if [ "$(cat "$out/$name/result" 2>/dev/null)" = ok ]; then
        echo "fuzz target $name: no report in ${execs:-?} runs"
    else
        failed+=("$name")
        echo "fuzz target $name: FAILED after ${execs:-?} runs; its report (from $out/$name/log):"
        grep -v '^#[0-9]' "$out/$name/log" | tail -80 | sed 's/^/    /'
        for a in "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-* "$out/$name"/slow-unit-*; do
            [ -e "$a" ] || continue
            echo "    the input: $a ($(stat -c %s "$a") bytes); rerun: build-fuzz/fuzz/$name $a"
        done
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "== fuzzing failed: ${failed[*]}"
    exit 1
fi
echo "== fuzzing: every target ran ${seconds} s without a report"
