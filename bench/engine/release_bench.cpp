// Freeing many snapshots at once: a redo tail thrown away by one kiv_push,
// and every history at shut-down; against free() of as many blocks of the
// same size, allocated in the same order and freed in the same order. Two
// blocks in turn, so that every snapshot holds a copy of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "history.h"
#include "kiv.h"

using namespace kiv::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr int TAIL = 10000;
constexpr int FILES = 100;
constexpr int SNAPSHOTS_PER_FILE = 1000;
constexpr std::size_t BLOCK = 1024;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void redo_tail_kiv(benchmark::State& state) {
    HostBlock host(BLOCK);
    HostBlock other(BLOCK, 'o');
    start_library();
    for (auto _ : state) {
        register_file(FILE_ID);
        push_many(FILE_ID, TAIL + 1, host, other);
        step_back(FILE_ID, TAIL);
        auto start = Clock::now();
        benchmark::DoNotOptimize(kiv_push(FILE_ID, "Typing", host.get()));
        state.SetIterationTime(seconds_since(start));
        kiv_uninitfile(FILE_ID);
    }
    state.counters["batch"] = TAIL;
    stop_library();
}

// The tail goes newest first, as kiv throws it away.
void redo_tail_free(benchmark::State& state) {
    HostBlock host(BLOCK);
    for (auto _ : state) {
        std::vector<void*> blocks = copies_of(host, TAIL + 1);
        auto start = Clock::now();
        for (std::size_t i = TAIL; i > 0; --i) std::free(blocks[i]);
        state.SetIterationTime(seconds_since(start));
        std::free(blocks[0]);
    }
    state.counters["batch"] = TAIL;
}

// What kiv_uninit does to the histories; the rest of it is the registry.
void uninit_kiv(benchmark::State& state) {
    HostBlock host(BLOCK);
    HostBlock other(BLOCK, 'o');
    for (auto _ : state) {
        start_library();
        for (std::uint32_t id = 1; id <= FILES; ++id) {
            register_file(id);
            push_many(id, SNAPSHOTS_PER_FILE, host, other);
        }
        auto start = Clock::now();
        kiv_uninit();
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = FILES * SNAPSHOTS_PER_FILE;
}

// Oldest file first, oldest snapshot first, as the histories are released.
void uninit_free(benchmark::State& state) {
    HostBlock host(BLOCK);
    for (auto _ : state) {
        std::vector<void*> blocks = copies_of(host, FILES * SNAPSHOTS_PER_FILE);
        auto start = Clock::now();
        for (void* block : blocks) std::free(block);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = FILES * SNAPSHOTS_PER_FILE;
}

}  // namespace

BENCHMARK(redo_tail_kiv)->UseManualTime()->Iterations(20);
BENCHMARK(redo_tail_free)->UseManualTime()->Iterations(20);
BENCHMARK(uninit_kiv)->UseManualTime()->Iterations(10);
BENCHMARK(uninit_free)->UseManualTime()->Iterations(10);
