// kiv_push against the copy it must make, and into a short against a long
// history.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "kiv.h"

using namespace kiv::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t FILE_ID = 1;

// An iteration is a timed batch of pushes (the rows divide by "batch"):
// enough pushes to dwarf the clock, few enough that a batch stays at 32 MiB,
// below the trim threshold main() sets, so that every batch reuses the memory
// of the one before instead of faulting fresh pages in.
int batch_for(std::size_t size) {
    return static_cast<int>(std::clamp<std::size_t>((32u << 20) / size, 2, 1000));
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Host blocks at spread offsets within a page, each filled with a byte of
// its own, so that no push shares anything with the one before it. How fast memcpy runs depends
// on where the copy lands relative to its source (by up to a third at 1 MiB
// here), and kiv's copies do not land where the baseline's do: cycling both
// through the same sources gives both the same mix of offsets.
class HostBlocks {
public:
    explicit HostBlocks(std::size_t size) {
        for (std::size_t i = 0; i < COUNT; ++i) {
            pads_.emplace_back(i * 4096 / COUNT + 1);
            blocks_.emplace_back(size, static_cast<char>('a' + i));
        }
    }
    const HostBlock& next() { return blocks_[turn_++ % COUNT]; }
    std::size_t size() const { return blocks_.front().size(); }

private:
    static constexpr std::size_t COUNT = 8;
    std::vector<HostBlock> pads_;  // each shifts the block after it
    std::vector<HostBlock> blocks_;
    std::size_t turn_ = 0;
};

// Each batch records into a history that starts empty, so kiv pays its
// growth as well.
void push_kiv(benchmark::State& state) {
    HostBlocks hosts(static_cast<std::size_t>(state.range(0)));
    const int batch = batch_for(hosts.size());
    start_library();
    register_file(FILE_ID);
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < batch; ++i)
            benchmark::DoNotOptimize(kiv_push(FILE_ID, "Typing", hosts.next().get()));
        state.SetIterationTime(seconds_since(start));
        kiv_uninitfile(FILE_ID);
        register_file(FILE_ID);
    }
    state.counters["batch"] = batch;
    stop_library();
}

// The copy kiv must make: as many bytes as the heap reports for the host's
// block, kept until the batch ends.
void push_copy(benchmark::State& state) {
    HostBlocks hosts(static_cast<std::size_t>(state.range(0)));
    const std::size_t size = hosts.size();
    const int batch = batch_for(size);
    std::vector<void*> copies;
    copies.reserve(static_cast<std::size_t>(batch));
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < batch; ++i) {
            void* copy = std::malloc(size);
            std::memcpy(copy, hosts.next().get(), size);
            benchmark::DoNotOptimize(copy);
            copies.push_back(copy);
        }
        state.SetIterationTime(seconds_since(start));
        // Newest first, as kiv_uninitfile frees them: the heap is left as kiv's is.
        for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) std::free(*copy);
        copies.clear();
    }
    state.counters["batch"] = batch;
}

// Ten pushes onto a history of range(0) snapshots, taken back untimed, so
// that the history keeps its length from batch to batch.
void push_into(benchmark::State& state) {
    constexpr int batch = 10;
    HostBlock even(1024, 'e');
    HostBlock odd(1024, 'o');
    start_library();
    register_file(FILE_ID);
    push_many(FILE_ID, static_cast<int>(state.range(0)), even, odd);
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < batch; ++i)
            benchmark::DoNotOptimize(kiv_push(FILE_ID, "Typing", (i % 2 ? even : odd).get()));
        state.SetIterationTime(seconds_since(start));
        for (int i = 0; i < batch; ++i) kiv_deletelast(FILE_ID);
    }
    state.counters["batch"] = batch;
    stop_library();
}

}  // namespace

// Copies that size are memory-bound and vary run to run by a few per cent,
// kiv's and the baseline's alike: more repetitions steady the medians.
BENCHMARK(push_kiv)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->UseManualTime()->Repetitions(15);
BENCHMARK(push_copy)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->UseManualTime()->Repetitions(15);
BENCHMARK(push_into)->Arg(10)->Arg(100000)->UseManualTime();
