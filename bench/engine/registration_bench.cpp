// 100000 kiv_initfile calls, and their removal oldest first and newest
// first (bench/registration.h), against a std::unordered_map of the ids.
#include <benchmark/benchmark.h>

#include <chrono>

#include "registration.h"

using namespace kiv::bench;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration starts from an empty library and registers the whole set once. Starting and
// stopping stay outside the clock, so only the calls themselves are measured.
void register_kiv(benchmark::State& state) {
    for (auto _ : state) {
        start_library();
        auto start = Clock::now();
        register_files();
        state.SetIterationTime(seconds_since(start));
        stop_library();
    }
}

// The map is new in each iteration, so its growth is timed as part of the inserts, but its
// destruction is not.
void register_map(benchmark::State& state) {
    for (auto _ : state) {
        BaselineIndex index;
        auto start = Clock::now();
        insert_ids(index);
        state.SetIterationTime(seconds_since(start));
    }
}

// Removal empties the library, so each iteration has to register the files again, before the clock
// starts. The argument is the Removal value as an integer.
void uninitfile_kiv(benchmark::State& state) {
    const auto order = static_cast<Removal>(state.range(0));
    for (auto _ : state) {
        start_library();
        register_files();
        auto start = Clock::now();
        remove_files(order);
        state.SetIterationTime(seconds_since(start));
        stop_library();
    }
}

void uninitfile_map(benchmark::State& state) {
    const auto order = static_cast<Removal>(state.range(0));
    for (auto _ : state) {
        BaselineIndex index;
        insert_ids(index);
        auto start = Clock::now();
        erase_ids(index, order);
        state.SetIterationTime(seconds_since(start));
    }
}

}  // namespace

// One iteration is a whole batch, so the count is fixed at 5 instead of being grown to fill the
// minimum time.
BENCHMARK(register_kiv)->UseManualTime()->Iterations(5);
BENCHMARK(register_map)->UseManualTime()->Iterations(5);
BENCHMARK(uninitfile_kiv)->Arg(static_cast<int>(Removal::oldest_first))
    ->Arg(static_cast<int>(Removal::newest_first))->UseManualTime()->Iterations(5);
BENCHMARK(uninitfile_map)->Arg(static_cast<int>(Removal::oldest_first))
    ->Arg(static_cast<int>(Removal::newest_first))->UseManualTime()->Iterations(5);
