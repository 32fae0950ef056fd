// The check of the host's block that every kiv_push makes first, for each
// kind of block: kiv_push to an id that has no history checks the block and
// then finds nothing, so it costs the entry, the check and a failed lookup.
// The baseline is the least any check costs: the host asking the block's
// own heap directly (HeapValidate and the size), or for a refused pointer
// one HeapValidate of the process heap.
#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr unsigned int NO_HISTORY = 0xB10C;
constexpr int RUNS = 9;
constexpr std::size_t BLOCK_SIZE = 64;
constexpr double ACCEPTED_BOUND_NS = 2000;
constexpr double REFUSED_BOUND_NS = 10000;

using Malloc = void*(__cdecl*)(std::size_t);
using Free = void(__cdecl*)(void*);
using Msize = std::size_t(__cdecl*)(void*);
using GetHeapHandle = std::intptr_t(__cdecl*)();

template <class Function>
Function procedure(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// As many calls a run as take about 20 ms, so that a slow check does not
// take minutes and a fast one is well above the clock's tick.
template <class Call>
double per_call_ns(Call&& call) {
    double once = time_ns(call);
    int calls = once > 0 ? static_cast<int>(20e6 / once) : 10000;
    calls = calls < 3 ? 3 : calls > 20000 ? 20000 : calls;
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run)
        runs.push_back(time_ns([&] {
                           for (int i = 0; i < calls; ++i) call();
                       }) /
                       calls);
    return median(runs);
}

// A push to no history answers 0 either way, so whether kiv takes the
// block is asked of a history first.
double push_ns(void* block, bool accepted) {
    register_file(NO_HISTORY);
    int taken = kiv_push(NO_HISTORY, "Typing", block);
    kiv_uninitfile(NO_HISTORY);
    if (taken != (accepted ? 1 : 0)) fail(accepted ? "a block kiv should take" : "a pointer kiv should refuse");
    return per_call_ns([&] { kiv_push(NO_HISTORY, "Typing", block); });
}

template <class Direct>
double direct_ns(Direct&& direct) {
    volatile std::size_t sink = 0;
    return per_call_ns([&] { sink = sink + direct(); });
}

// The other C run-times loaded now, by name, for the notes.
std::string loaded_runtimes() {
    std::string names;
    for (const char* name : {"ucrtbase.dll", "msvcr120.dll", "msvcr110.dll", "msvcr100.dll", "msvcr90.dll",
                             "msvcr80.dll", "msvcr71.dll", "msvcr70.dll"})
        if (GetModuleHandleA(name)) names += (names.empty() ? "" : ", ") + std::string(name);
    return names.empty() ? "no C run-time but msvcrt loaded" : "also loaded: " + names;
}

Row accepted_row(const char* kind, double kiv, double baseline, const std::string& note) {
    return bounded_row(std::string("1 block check, ") + kind,
                       std::string("kiv_push of a ") + kind +
                           " block to an id without history vs HeapValidate and the size of its own heap",
                       kiv, baseline, "ns", ACCEPTED_BOUND_NS, note);
}

}  // namespace

std::vector<Row> block_rows() {
    std::vector<Row> rows;
    HANDLE process_heap = GetProcessHeap();

    void* msvcrt_block = std::malloc(BLOCK_SIZE);
    HANDLE msvcrt_heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    rows.push_back(accepted_row("msvcrt malloc", push_ns(msvcrt_block, true), direct_ns([&] {
                                    return HeapValidate(msvcrt_heap, 0, msvcrt_block) ? _msize(msvcrt_block) : 0;
                                }),
                                loaded_runtimes()));
    std::free(msvcrt_block);

    void* process_block = HeapAlloc(process_heap, 0, BLOCK_SIZE);
    rows.push_back(accepted_row("process heap", push_ns(process_block, true), direct_ns([&] {
                                    return HeapValidate(process_heap, 0, process_block)
                                               ? HeapSize(process_heap, 0, process_block)
                                               : 0;
                                }),
                                loaded_runtimes()));
    HeapFree(process_heap, 0, process_block);

    HMODULE ucrt = LoadLibraryA("ucrtbase.dll");
    auto ucrt_malloc = procedure<Malloc>(ucrt, "malloc");
    auto ucrt_free = procedure<Free>(ucrt, "free");
    auto ucrt_msize = procedure<Msize>(ucrt, "_msize");
    auto ucrt_heap_handle = procedure<GetHeapHandle>(ucrt, "_get_heap_handle");
    if (!ucrt_malloc || !ucrt_free || !ucrt_msize || !ucrt_heap_handle) fail("loading ucrtbase.dll");
    void* ucrt_block = ucrt_malloc(BLOCK_SIZE);
    HANDLE ucrt_heap = reinterpret_cast<HANDLE>(ucrt_heap_handle());
    rows.push_back(accepted_row("ucrtbase malloc", push_ns(ucrt_block, true), direct_ns([&] {
                                    return HeapValidate(ucrt_heap, 0, ucrt_block) ? ucrt_msize(ucrt_block) : 0;
                                }),
                                loaded_runtimes() + (ucrt_heap == process_heap ? "; its heap is the process heap"
                                                                               : "; a heap of its own")));
    ucrt_free(ucrt_block);

    static unsigned char not_a_block[BLOCK_SIZE];
    rows.push_back(bounded_row(
        "1 block check, refused pointer",
        "kiv_push of static data, refused by every heap, vs one HeapValidate of the process heap",
        push_ns(not_a_block, false),
        direct_ns([&] { return static_cast<std::size_t>(HeapValidate(process_heap, 0, not_a_block)); }), "ns",
        REFUSED_BOUND_NS, loaded_runtimes()));
    FreeLibrary(ucrt);
    return rows;
}

}  // namespace kiv::bench
