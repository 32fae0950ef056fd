// A 1 MiB document typed into one keystroke at a time: kiv_push, restoring
// any snapshot, and deleting rows or the whole history, each against what
// plain copies cost (malloc + memcpy of the block, free of one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "history.h"
#include "host.h"
#include "kiv.h"
#include "library.h"
#include "panel_actions.h"

using namespace kiv::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t FILE_ID = 1;
constexpr std::size_t DOCUMENT = 1 << 20;
// Enough keystrokes that the pieces reach their steady count.
constexpr int TYPED = 20000;
constexpr int BATCH = 32;
constexpr int ROWS = 1000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A history of TYPED keystrokes, and the typing that goes on from it.
struct TypedHistory {
    Typing typing{DOCUMENT, 7};
    explicit TypedHistory(int keystrokes) {
        start_library();
        register_file(FILE_ID);
        for (int i = 0; i < keystrokes; ++i) {
            HostBlock block = i ? typing.next() : typing.current();
            if (!kiv_push(FILE_ID, "Typing", block.get())) fail("kiv_push");
        }
        kiv_switch(FILE_ID);
    }
    ~TypedHistory() { stop_library(); }
};

void keystroke_kiv(benchmark::State& state) {
    TypedHistory history(TYPED);
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < BATCH; ++i) {
            HostBlock block = history.typing.next();
            auto start = Clock::now();
            benchmark::DoNotOptimize(kiv_push(FILE_ID, "Typing", block.get()));
            seconds += seconds_since(start);
        }
        state.SetIterationTime(seconds);
    }
    state.counters["batch"] = BATCH;
}

// The copy of the same blocks that the storage it replaced made.
void keystroke_copy(benchmark::State& state) {
    Typing typing(DOCUMENT, 7);
    std::vector<void*> copies;
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < BATCH; ++i) {
            HostBlock block = typing.next();
            auto start = Clock::now();
            void* copy = std::malloc(block.size());
            std::memcpy(copy, block.get(), block.size());
            benchmark::DoNotOptimize(copy);
            seconds += seconds_since(start);
            copies.push_back(copy);
        }
        state.SetIterationTime(seconds);
        for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) std::free(*copy);
        copies.clear();
    }
    state.counters["batch"] = BATCH;
}

// kiv_retrieve of snapshots spread over the history: the block made for the
// callback, every piece copied into it, and its free.
void restore_kiv(benchmark::State& state) {
    TypedHistory history(TYPED);
    kiv::FileHistory* typed = kiv::find_history(FILE_ID);
    std::uint32_t turn = 1;
    for (auto _ : state) {
        turn = turn * 1103515245u + 12345u;
        typed->position = static_cast<int>(turn % TYPED);
        benchmark::DoNotOptimize(kiv_retrieve(FILE_ID));
    }
}

// A snapshot of a history of plain copies restored the same way, from one
// of range(0) blocks: 64 MiB of them are more than the caches hold, as a
// history's snapshots are; 1 is the copy of a block the cache holds.
void restore_copy(benchmark::State& state) {
    Typing typing(DOCUMENT, 7);
    std::vector<HostBlock> blocks;
    for (int i = 0; i < state.range(0); ++i) blocks.push_back(typing.next());
    std::uint32_t turn = 1;
    for (auto _ : state) {
        turn = turn * 1103515245u + 12345u;
        const HostBlock& block = blocks[turn % blocks.size()];
        void* copy = std::malloc(block.size());
        std::memcpy(copy, block.get(), block.size());
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
}

// The Delete button with every other row of 2 x ROWS selected.
int next_odd_row(void* rows, int row) {
    int next = row % 2 ? row + 2 : row + 1;
    return next < *static_cast<int*>(rows) ? next : -1;
}

void delete_rows_kiv(benchmark::State& state) {
    for (auto _ : state) {
        TypedHistory history(2 * ROWS + 1);
        auto start = Clock::now();
        int rows = 2 * ROWS + 1;
        kiv::delete_selected_rows(next_odd_row, &rows);
        state.SetIterationTime(seconds_since(start));
        if (kiv::find_history(FILE_ID)->count() != ROWS + 1) fail("delete_selected_rows");
    }
    state.counters["batch"] = ROWS;
}

void uninitfile_kiv(benchmark::State& state) {
    for (auto _ : state) {
        TypedHistory history(ROWS);
        auto start = Clock::now();
        kiv_uninitfile(FILE_ID);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = ROWS;
}

// A redo tail of ROWS thrown away by one kiv_push.
void redo_tail_session_kiv(benchmark::State& state) {
    for (auto _ : state) {
        TypedHistory history(ROWS + 1);
        kiv::find_history(FILE_ID)->position = 0;  // as after ROWS steps back
        HostBlock block = history.typing.next();
        auto start = Clock::now();
        benchmark::DoNotOptimize(kiv_push(FILE_ID, "Typing", block.get()));
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = ROWS;
}

// What the plain copies of those snapshots cost to free: a document-sized
// block each.
void free_documents(benchmark::State& state) {
    std::vector<void*> blocks(ROWS);
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = std::malloc(DOCUMENT);
            static_cast<char*>(block)[0] = 1;
        }
        auto start = Clock::now();
        for (void* block : blocks) std::free(block);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["batch"] = ROWS;
}

}  // namespace

BENCHMARK(keystroke_kiv)->UseManualTime()->Iterations(300);
BENCHMARK(keystroke_copy)->UseManualTime()->Iterations(300);
BENCHMARK(restore_kiv)->Iterations(3000);
BENCHMARK(restore_copy)->Arg(64)->Arg(1)->Iterations(3000);
BENCHMARK(delete_rows_kiv)->UseManualTime()->Iterations(5);
BENCHMARK(uninitfile_kiv)->UseManualTime()->Iterations(5);
BENCHMARK(redo_tail_session_kiv)->UseManualTime()->Iterations(5);
BENCHMARK(free_documents)->UseManualTime()->Iterations(20);
