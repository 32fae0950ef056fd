// The check of the host's block that every kiv_push makes first, for each
// kind of block. kiv_push to an id that has no history checks the block and
// then finds nothing; a push of a null pointer is refused at the entry,
// before any heap is asked. The check is the difference of the two, timed
// in turns, so that what every export costs on its way in does not count.
// The baseline is the least any check costs: the host asking the block's
// own heap directly (HeapValidate and the size), or for a refused pointer
// one HeapValidate of the process heap.
#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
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
int calls_for(Call& call) {
    double once = time_ns(call);
    int calls = once > 0 ? static_cast<int>(20e6 / once) : 10000;
    return calls < 3 ? 3 : calls > 20000 ? 20000 : calls;
}

template <class Call>
double run_ns(Call& call, int calls) {
    return time_ns([&] {
               for (int i = 0; i < calls; ++i) call();
           }) /
           calls;
}

template <class Call>
double per_call_ns(Call&& call) {
    int calls = calls_for(call);
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run) runs.push_back(run_ns(call, calls));
    return median(runs);
}

struct Check {
    double ns;        // the check, a call
    double entry_ns;  // a call refused at the entry
};

// A push to no history answers 0 either way, so whether kiv takes the
// block is asked of a history first.
Check check_of(void* block, bool accepted) {
    register_file(NO_HISTORY);
    int taken = kiv_push(NO_HISTORY, "Typing", block);
    kiv_uninitfile(NO_HISTORY);
    if (taken != (accepted ? 1 : 0)) fail(accepted ? "a block kiv should take" : "a pointer kiv should refuse");
    auto with_block = [&] { kiv_push(NO_HISTORY, "Typing", block); };
    auto at_entry = [&] { kiv_push(NO_HISTORY, "Typing", nullptr); };
    int calls = calls_for(with_block);
    std::vector<double> checks, entries;
    for (int run = 0; run < RUNS; ++run) {
        // Neither always follows the other.
        double entry = 0, pushed = 0;
        if (run % 2) {
            entry = run_ns(at_entry, calls);
            pushed = run_ns(with_block, calls);
        } else {
            pushed = run_ns(with_block, calls);
            entry = run_ns(at_entry, calls);
        }
        checks.push_back(pushed - entry);
        entries.push_back(entry);
    }
    return {median(checks), median(entries)};
}

std::string note_of(const Check& check, const std::string& more) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "entry %.0f ns a call; ", check.entry_ns);
    return entry + more;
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

Row accepted_row(const char* kind, const Check& check, double baseline, const std::string& note) {
    return bounded_row(std::string("1 block check, ") + kind,
                       std::string("kiv_push's check of a ") + kind +
                           " block vs HeapValidate and the size of its own heap",
                       check.ns, baseline, "ns", ACCEPTED_BOUND_NS, note_of(check, note));
}

// A block of the C run-time module's malloc; kind names it in the row.
// False when the module lacks what kiv would ask it for.
bool runtime_row(const std::string& kind, HMODULE module, HANDLE process_heap, std::vector<Row>& rows) {
    auto runtime_malloc = procedure<Malloc>(module, "malloc");
    auto runtime_free = procedure<Free>(module, "free");
    auto runtime_msize = procedure<Msize>(module, "_msize");
    auto runtime_heap_handle = procedure<GetHeapHandle>(module, "_get_heap_handle");
    if (!runtime_malloc || !runtime_free || !runtime_msize || !runtime_heap_handle) return false;
    void* block = runtime_malloc(BLOCK_SIZE);
    HANDLE heap = reinterpret_cast<HANDLE>(runtime_heap_handle());
    Row row = accepted_row(kind.c_str(), check_of(block, true), direct_ns([&] {
                               return HeapValidate(heap, 0, block) ? runtime_msize(block) : 0;
                           }),
                           loaded_runtimes() + (heap == process_heap ? "; its heap is the process heap"
                                                                     : "; a heap of its own"));
    runtime_free(block);
    rows.push_back(row);
    return true;
}

Row process_heap_row(const char* kind, HANDLE process_heap) {
    void* block = HeapAlloc(process_heap, 0, BLOCK_SIZE);
    Row row = accepted_row(kind, check_of(block, true), direct_ns([&] {
                               return HeapValidate(process_heap, 0, block) ? HeapSize(process_heap, 0, block) : 0;
                           }),
                           loaded_runtimes());
    HeapFree(process_heap, 0, block);
    return row;
}

}  // namespace

std::vector<Row> block_rows() {
    std::vector<Row> rows;
    HANDLE process_heap = GetProcessHeap();

    void* msvcrt_block = std::malloc(BLOCK_SIZE);
    HANDLE msvcrt_heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    rows.push_back(accepted_row("msvcrt malloc", check_of(msvcrt_block, true), direct_ns([&] {
                                    return HeapValidate(msvcrt_heap, 0, msvcrt_block) ? _msize(msvcrt_block) : 0;
                                }),
                                loaded_runtimes()));
    std::free(msvcrt_block);

    rows.push_back(process_heap_row("process heap", process_heap));
    HMODULE ucrt = LoadLibraryA("ucrtbase.dll");
    if (!runtime_row("ucrtbase malloc", ucrt, process_heap, rows)) fail("loading ucrtbase.dll");

    static unsigned char not_a_block[BLOCK_SIZE];
    auto refused_row = [&](const char* key) {
        Check check = check_of(not_a_block, false);
        return bounded_row(
            key, "kiv_push's check of static data, refused by every heap, vs one HeapValidate of the process heap",
            check.ns,
            direct_ns([&] { return static_cast<std::size_t>(HeapValidate(process_heap, 0, not_a_block)); }),
            "ns", REFUSED_BOUND_NS, note_of(check, loaded_runtimes()));
    };
    rows.push_back(refused_row("1 block check, refused pointer"));
    // The most heaps to ask: every run-time there is to load.
    std::vector<HMODULE> others;
    for (const char* name : {"msvcr120.dll", "msvcr110.dll", "msvcr100.dll", "msvcr90.dll", "msvcr80.dll",
                             "msvcr71.dll", "msvcr70.dll"})
        if (HMODULE module = LoadLibraryA(name)) others.push_back(module);
    rows.push_back(refused_row("1 block check, refused, all loaded"));
    // The newest and the oldest of them, and the process heap, asked last.
    for (const char* name : {"msvcr120", "msvcr70"})
        if (HMODULE module = GetModuleHandleA((std::string(name) + ".dll").c_str()))
            runtime_row(std::string(name) + " malloc, all loaded", module, process_heap, rows);
    rows.push_back(process_heap_row("process heap, all loaded", process_heap));
    for (HMODULE module : others) FreeLibrary(module);
    FreeLibrary(ucrt);
    return rows;
}

}  // namespace kiv::bench
