#!/bin/bash
# Builds the fuzzers with clang (build/fuzz) and runs each for FUZZ_SECONDS
# (default 60) on every core, on a scratch copy of its committed corpus
# (fuzz/corpus for the engine, fuzz/load_corpus for the loader of saved
# histories) so that the committed corpus stays small. FUZZ_TARGETS=load
# runs one of them. Exits nonzero when an input
# breaks the engine (the input is kept in build/fuzz/artifacts), when the
# committed corpus is missing or empty, or when coverage cannot be measured.
#
#   FUZZ_SECONDS=600 tools/fuzz.sh
#   FUZZ_JOBS=4 tools/fuzz.sh            # fewer cores
#   build/fuzz/fuzz/kiv_engine_fuzzer build/fuzz/artifacts-engine/crash-...   # rerun one input
#   KIV_FUZZ_TRACE=1 build/fuzz/fuzz/kiv_engine_fuzzer <input>          # with each call traced
#
# To refresh the committed corpus from a run's:
#   build/fuzz/fuzz/kiv_engine_fuzzer -merge=1 <empty dir> build/fuzz/corpus-engine
# then keep a few dozen small files of it in fuzz/corpus.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=${FUZZ_TARGETS:-engine load}

run_target() {
name=$1
seeds=$2
max_len=$3

# Without its seeds the run would start from nothing and still pass.
if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "fuzz.sh: no seed corpus in $seeds" >&2
    exit 1
fi

cmake --build "$build" --target "kiv_${name}_fuzzer" -j "$jobs"
fuzzer=$build/fuzz/kiv_${name}_fuzzer

corpus=$build/corpus-$name
artifacts=$build/artifacts-$name
log=$build/fuzz-$name.log
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
cp "$seeds"/* "$corpus"/

echo "fuzzing $name for ${seconds}s on $jobs cores (log: $log)"
status=0
(cd "$build" && "$fuzzer" -fork="$jobs" -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus") >"$log" 2>&1 || status=$?

# The lines worth showing; none may be found.
grep -E 'ERROR|kiv fuzz:|SUMMARY|crash-|INFO: exiting' "$log" | tail -n 20 || true
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    echo "fuzzer failed (status $status); inputs in $artifacts:" >&2
    ls "$artifacts" >&2
    exit 1
fi

# Executions from the fork driver's last status line ("#<execs>: cov: ...").
# Its cov is not a count of distinct edges (it can exceed the PCs there are),
# so the coverage is measured again, in one process, on the final corpus.
execs=$({ grep -E '^#[0-9]+: cov:' "$log" || true; } | tail -n 1 | sed -E 's/^#([0-9]+):.*/\1/')
echo "executions: ${execs:-unknown}"
measure=$("$fuzzer" -runs=0 "$corpus" 2>&1)
pcs=$(sed -nE 's/.*Loaded 1 PC tables \(([0-9]+) PCs\).*/\1/p' <<<"$measure" | head -n 1)
coverage=$(grep -E 'INITED' <<<"$measure" | tail -n 1 |
    sed -nE "s/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/coverage: cov \1 of $pcs PCs, ft \2, corpus \3 inputs/p")
if [ -z "$pcs" ] || [ -z "$coverage" ]; then
    echo "fuzz.sh: coverage could not be measured:" >&2
    echo "$measure" | tail -n 5 >&2
    exit 1
fi
echo "$coverage"
echo "corpus files: $(ls "$corpus" | wc -l) in $corpus"
}

mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -DKIV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    exit 1
fi
for target in $targets; do
    case $target in
    engine) run_target engine "$root/fuzz/corpus" 2048 ;;
    load) run_target load "$root/fuzz/load_corpus" 8192 ;;
    *) echo "fuzz.sh: no fuzzer named $target" >&2; exit 1 ;;
    esac
done
