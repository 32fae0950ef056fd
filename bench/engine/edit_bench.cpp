// kiv_push_edit and kiv_push_bytes: a keystroke given as an edit against a
// copy of the document, at several document sizes and history lengths; a
// keystroke handed over from the host's own buffer against the block a
// kiv_push host must fill, and against the comparison that is its floor;
// and the heap a keystroke snapshot holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../rows.h"
#include "host.h"
#include "kiv.h"

using namespace kiv::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr int BATCH = 64;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// range(0): document size; range(1): snapshots in the history first. A
// batch is timed whole, its keystrokes drawn before the clock starts: a
// reading of the clock costs some 30 ns, a tenth of a push.
void push_edit_kiv(benchmark::State& state) {
    Keystrokes keys(static_cast<std::size_t>(state.range(0)), false);
    start_library();
    open_typed(FILE_ID, keys, static_cast<int>(state.range(1)));
    unsigned positions[BATCH];
    unsigned char typed[BATCH];
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            positions[i] = keys.next();
            typed[i] = keys.typed();
        }
        auto start = Clock::now();
        for (int i = 0; i < BATCH; ++i)
            benchmark::DoNotOptimize(kiv_push_edit(FILE_ID, "Typing", positions[i], 0, &typed[i], 1));
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = BATCH;
    stop_library();
}

// The copy of the document a host would otherwise make.
void memcpy_document(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> from(size, 'k'), to(size);
    for (auto _ : state) {
        auto start = Clock::now();
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds_since(start));
    }
}

void push_bytes_kiv(benchmark::State& state) {
    Keystrokes keys(1 << 20, true);
    start_library();
    open_typed(FILE_ID, keys, 100);
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < BATCH; ++i) {
            keys.next();
            auto start = Clock::now();
            benchmark::DoNotOptimize(
                kiv_push_bytes(FILE_ID, "Typing", keys.document().data(), keys.size()));
            seconds += seconds_since(start);
        }
        state.SetIterationTime(seconds);
    }
    state.counters["batch"] = BATCH;
    stop_library();
}

// What a kiv_push host pays for the block: malloc, memcpy, free.
void push_bytes_copy(benchmark::State& state) {
    std::vector<unsigned char> doc = Keystrokes(1 << 20, true).document();
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < BATCH; ++i) {
            void* block = std::malloc(doc.size());
            std::memcpy(block, doc.data(), doc.size());
            benchmark::DoNotOptimize(block);
            std::free(block);
        }
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = BATCH;
}

// The least push_bytes_kiv reads: the host's buffer and the shown bytes
// once each, here a copy in one piece that differs in its middle byte,
// compared from both ends.
void compare_document(benchmark::State& state) {
    std::vector<unsigned char> doc = Keystrokes(1 << 20, true).document();
    std::vector<unsigned char> shown = doc;
    const std::size_t middle = doc.size() / 2;
    shown[middle] ^= 1;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < BATCH; ++i) {
            benchmark::DoNotOptimize(std::memcmp(doc.data(), shown.data(), middle));
            benchmark::DoNotOptimize(
                std::memcmp(doc.data() + middle + 1, shown.data() + middle + 1, doc.size() - middle - 1));
        }
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = BATCH;
}

}  // namespace

BENCHMARK(push_edit_kiv)->Args({1 << 20, 100})->Args({16 << 20, 100})->Args({256 << 20, 100})
    ->Args({1 << 20, 100000})->UseManualTime()->Iterations(20);
BENCHMARK(memcpy_document)->Arg(1 << 20)->Arg(16 << 20)->Arg(256 << 20)->UseManualTime()->Iterations(20);
BENCHMARK(push_bytes_kiv)->UseManualTime()->Iterations(30);
BENCHMARK(push_bytes_copy)->UseManualTime()->Iterations(30);
BENCHMARK(compare_document)->UseManualTime()->Iterations(30);

namespace kiv::bench {

// Heap bytes each keystroke snapshot holds, record included, typed into a
// 1 MiB document through each of the two calls.
std::vector<Row> edit_memory_rows() {
    std::vector<Row> rows;
    constexpr int KEYSTROKES = 20000;
    for (bool by_edit : {true, false}) {
        Keystrokes keys(1 << 20, !by_edit);
        start_library();
        open_typed(FILE_ID, keys, 1);
        struct mallinfo2 before = mallinfo2();
        for (int i = 0; i < KEYSTROKES; ++i) {
            unsigned pos = keys.next();
            int done = by_edit ? kiv_push_edit(FILE_ID, "Typing", pos, 0, keys.typed_byte(), 1)
                               : kiv_push_bytes(FILE_ID, "Typing", keys.document().data(), keys.size());
            if (!done) fail("keystroke push");
        }
        struct mallinfo2 after = mallinfo2();
        double held = static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
        stop_library();
        std::string call = by_edit ? "kiv_push_edit" : "kiv_push_bytes";
        rows.push_back(bounded_row("19 memory per keystroke, " + call,
                                   "heap bytes per keystroke snapshot of a 1 MiB document, record included, " +
                                       std::to_string(KEYSTROKES) + " keystrokes by " + call,
                                   held / KEYSTROKES, 0, "B", 256, "aim 64 B"));
    }
    return rows;
}

}  // namespace kiv::bench
