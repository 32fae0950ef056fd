#!/bin/sh
# Builds the engine fuzzer with clang (build/fuzz) and runs it for
# FUZZ_SECONDS (default 60) on every core, on a scratch copy of fuzz/corpus
# so that the committed corpus stays small. Exits nonzero when an input
# breaks the engine; the input is kept in build/fuzz/artifacts.
#
#   FUZZ_SECONDS=600 tools/fuzz.sh
#   FUZZ_JOBS=4 tools/fuzz.sh            # fewer cores
#   build/fuzz/fuzz/kiv_engine_fuzzer build/fuzz/artifacts/crash-...   # rerun one input
#   KIV_FUZZ_TRACE=1 build/fuzz/fuzz/kiv_engine_fuzzer <input>          # with each call traced
#
# To refresh the committed corpus from a run's:
#   build/fuzz/fuzz/kiv_engine_fuzzer -merge=1 <empty dir> build/fuzz/corpus
# then keep a few dozen small files of it in fuzz/corpus.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}

mkdir -p "$build"
cmake -S "$root" -B "$build" -DKIV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log"
    exit 1
}
cmake --build "$build" --target kiv_engine_fuzzer -j "$jobs"

corpus=$build/corpus
artifacts=$build/artifacts
log=$build/fuzz.log
rm -rf "$corpus"
mkdir -p "$corpus" "$artifacts"
cp "$root"/fuzz/corpus/* "$corpus"/ 2>/dev/null || true

echo "fuzzing for ${seconds}s on $jobs cores (log: $log)"
status=0
(cd "$build" && ./fuzz/kiv_engine_fuzzer -fork="$jobs" -max_total_time="$seconds" -max_len=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus") >"$log" 2>&1 || status=$?

# Executions from the fork driver's last status line ("#<execs>: cov: ...").
# Its cov is not a count of distinct edges (it can exceed the PCs there are),
# so the coverage is measured again, in one process, on the final corpus.
execs=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 | sed -E 's/^#([0-9]+):.*/\1/' || true)
grep -E 'ERROR|kiv fuzz:|SUMMARY|crash-|INFO: exiting' "$log" | tail -n 20 || true
echo "executions: ${execs:-0}"
if [ "$status" -eq 0 ]; then
    measure=$("$build/fuzz/kiv_engine_fuzzer" -runs=0 "$corpus" 2>&1 || true)
    pcs=$(echo "$measure" | sed -nE 's/.*Loaded 1 PC tables \(([0-9]+) PCs\).*/\1/p' | head -n 1)
    echo "$measure" | grep -E 'INITED' | tail -n 1 |
        sed -E "s/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/coverage: cov \1 of $pcs PCs, ft \2, corpus \3 inputs/"
    echo "corpus files: $(ls "$corpus" | wc -l) in $corpus"
else
    echo "fuzzer failed (status $status); inputs in $artifacts:" >&2
    ls "$artifacts" >&2
fi
exit "$status"
