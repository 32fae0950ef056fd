// kiv_push_edit and kiv_push_bytes: a keystroke given as an edit against a
// copy of the document, at several document sizes and history lengths; a
// keystroke handed over from the host's own buffer against the block a
// kiv_push host must fill; and the heap a keystroke snapshot holds.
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

std::vector<unsigned char> document_of(std::size_t size) {
    std::vector<unsigned char> doc(size);
    std::uint32_t x = 12345;
    for (unsigned char& byte : doc) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        byte = static_cast<unsigned char>('a' + x % 26);
    }
    return doc;
}

// A keystroke at a cursor that moves on with the typing and jumps, one
// edit in eight, to a random place: the edit, applied to doc as well.
// Only a kiv_push_bytes host keeps the document itself (whole): an editor
// that reports edits needs no copy.
struct Keystrokes {
    std::vector<unsigned char> doc;
    std::size_t size;
    bool whole;
    std::size_t cursor;
    unsigned char typed = 'A';
    std::uint32_t state = 99;
    Keystrokes(std::size_t size_, bool whole_) : doc(document_of(size_)), size(size_), whole(whole_), cursor(size_ / 2) {
        doc.reserve(size + size / 4 + 4096);
    }
    std::uint32_t random(std::uint32_t below) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state % below;
    }
    // pos of a one-byte insert of typed.
    unsigned next() {
        if (random(8) == 0) cursor = random(static_cast<std::uint32_t>(size));
        typed = static_cast<unsigned char>('A' + random(26));
        if (whole) doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(cursor), typed);
        ++size;
        return static_cast<unsigned>(cursor++);
    }
};

void open(Keystrokes& keys, int history) {
    start_library();
    register_file(FILE_ID);
    if (!kiv_push_bytes(FILE_ID, "Open", keys.doc.data(), static_cast<unsigned>(keys.doc.size()))) fail("push_bytes");
    for (int i = 1; i < history; ++i) {
        unsigned pos = keys.next();
        if (!kiv_push_edit(FILE_ID, "Typing", pos, 0, &keys.typed, 1)) fail("push_edit");
    }
}

// range(0): document size; range(1): snapshots in the history first.
void push_edit_kiv(benchmark::State& state) {
    Keystrokes keys(static_cast<std::size_t>(state.range(0)), false);
    open(keys, static_cast<int>(state.range(1)));
    keys.doc = std::vector<unsigned char>();
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < BATCH; ++i) {
            unsigned pos = keys.next();
            auto start = Clock::now();
            benchmark::DoNotOptimize(kiv_push_edit(FILE_ID, "Typing", pos, 0, &keys.typed, 1));
            seconds += seconds_since(start);
        }
        state.SetIterationTime(seconds);
    }
    state.counters["batch"] = BATCH;
    stop_library();
}

// The copy of the document a host would otherwise make.
void memcpy_document(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> from = document_of(size), to(size);
    for (auto _ : state) {
        auto start = Clock::now();
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds_since(start));
    }
}

void push_bytes_kiv(benchmark::State& state) {
    Keystrokes keys(1 << 20, true);
    open(keys, 100);
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < BATCH; ++i) {
            keys.next();
            auto start = Clock::now();
            benchmark::DoNotOptimize(
                kiv_push_bytes(FILE_ID, "Typing", keys.doc.data(), static_cast<unsigned>(keys.doc.size())));
            seconds += seconds_since(start);
        }
        state.SetIterationTime(seconds);
    }
    state.counters["batch"] = BATCH;
    stop_library();
}

// What a kiv_push host pays for the block: malloc, memcpy, free.
void push_bytes_copy(benchmark::State& state) {
    std::vector<unsigned char> doc = document_of(1 << 20);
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

}  // namespace

BENCHMARK(push_edit_kiv)->Args({1 << 20, 100})->Args({16 << 20, 100})->Args({256 << 20, 100})
    ->Args({1 << 20, 100000})->UseManualTime()->Iterations(20);
BENCHMARK(memcpy_document)->Arg(1 << 20)->Arg(16 << 20)->Arg(256 << 20)->UseManualTime()->Iterations(20);
BENCHMARK(push_bytes_kiv)->UseManualTime()->Iterations(30);
BENCHMARK(push_bytes_copy)->UseManualTime()->Iterations(30);

namespace kiv::bench {

// Heap bytes each keystroke snapshot holds, record included, typed into a
// 1 MiB document through each of the two calls.
std::vector<Row> edit_memory_rows() {
    std::vector<Row> rows;
    constexpr int KEYSTROKES = 20000;
    for (bool by_edit : {true, false}) {
        Keystrokes keys(1 << 20, !by_edit);
        start_library();
        register_file(FILE_ID);
        kiv_push_bytes(FILE_ID, "Open", keys.doc.data(), static_cast<unsigned>(keys.doc.size()));
        struct mallinfo2 before = mallinfo2();
        for (int i = 0; i < KEYSTROKES; ++i) {
            unsigned pos = keys.next();
            int done = by_edit ? kiv_push_edit(FILE_ID, "Typing", pos, 0, &keys.typed, 1)
                               : kiv_push_bytes(FILE_ID, "Typing", keys.doc.data(), static_cast<unsigned>(keys.doc.size()));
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
