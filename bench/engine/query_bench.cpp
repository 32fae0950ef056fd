// The button-state queries with the asked-for file registered last, since
// the lookup is a linear scan; against that scan written out bare.
#include <benchmark/benchmark.h>

#include "bench_seams.h"
#include "host.h"
#include "history.h"
#include "library.h"
#include "kiv.h"

using namespace kiv::bench;

namespace {

// range(0) files; the last one has a history that every query has to look
// at (a step back leaves something to undo, to step to and to redo).
std::uint32_t register_files(benchmark::State& state) {
    const auto files = static_cast<std::uint32_t>(state.range(0));
    start_library();
    for (std::uint32_t id = 1; id <= files; ++id) register_file(id);
    HostBlock host(64);
    push_many(files, 3, host);
    step_back(files, 1);
    return files;
}

void count_allocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(allocation_count() - before), benchmark::Counter::kAvgIterations);
    state.counters["records"] = static_cast<double>(state.range(0));
}

template <int (*Query)(unsigned int)>
void query(benchmark::State& state) {
    std::uint32_t id = register_files(state);
    std::size_t before = allocation_count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(Query(id));
    }
    count_allocations(state, before);
    stop_library();
}

void scan(benchmark::State& state) {
    std::uint32_t id = register_files(state);
    std::size_t before = allocation_count();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);
        const kiv::FileHistory* found = nullptr;
        for (const kiv::FileHistory& history : kiv::library().history_list)
            if (history.id == id) {
                found = &history;
                break;
            }
        benchmark::DoNotOptimize(found->position);
    }
    count_allocations(state, before);
    stop_library();
}

void undo_state(benchmark::State& state) { query<kiv_undo_state>(state); }
void can_forward(benchmark::State& state) { query<kiv_can_forward>(state); }
void can_backward(benchmark::State& state) { query<kiv_can_backward>(state); }

}  // namespace

BENCHMARK(undo_state)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(can_forward)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(can_backward)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(scan)->Arg(1)->Arg(100)->Arg(10000);
