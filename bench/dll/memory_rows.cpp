// Heap bytes that kiv holds per snapshot beyond the snapshot's data, from a
// walk of the CRT's heap before and after 100000 pushes of a small block.
#include <malloc.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "history.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr int SNAPSHOTS = 100000;
constexpr int JUST_GROWN = 65537;
constexpr std::uint32_t FILE_ID = 1;

// Busy blocks with the heap's own overhead for each.
double heap_in_use() {
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    PROCESS_HEAP_ENTRY entry = {};
    double used = 0;
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData + entry.cbOverhead;
    HeapUnlock(heap);
    return used;
}

// The capacity that growth by doubling from 8 reaches for count snapshots.
std::size_t doubled_capacity(std::size_t count) {
    std::size_t capacity = 8;
    while (capacity < count) capacity *= 2;
    return capacity;
}

// Bytes held per snapshot beyond its data after count pushes of host.
double beyond_data(const HostBlock& host, int count) {
    double before = heap_in_use();
    register_file(FILE_ID);
    push_many(FILE_ID, count, host);
    double held = heap_in_use() - before;
    kiv_uninitfile(FILE_ID);
    return held / count - static_cast<double>(host.size());
}

std::string breakdown(int count) {
    const std::size_t capacity = doubled_capacity(static_cast<std::size_t>(count));
    char note[160];
    std::snprintf(note, sizeof note,
                  "record %u B; doubling from 8 leaves capacity %u, %.1f B of slack; the rest is the heap's block overhead",
                  static_cast<unsigned>(sizeof(Snapshot)), static_cast<unsigned>(capacity),
                  static_cast<double>(capacity - static_cast<std::size_t>(count)) * sizeof(Snapshot) / count);
    return note;
}

}  // namespace

std::vector<Row> memory_rows() {
    HostBlock host(16);
    const std::string block = std::to_string(host.size()) + "-byte block (HeapWalk of the CRT heap)";
    double beyond = beyond_data(host, SNAPSHOTS);
    // One past a doubling: the most slack that growth leaves.
    double worst = beyond_data(host, JUST_GROWN);
    return {Row{"5 memory per snapshot", "heap bytes held per snapshot beyond its data, 100000 pushes of a " + block,
                beyond, 0, "B", "<= 128 B", beyond <= 128 ? 1 : 0, breakdown(SNAPSHOTS)},
            Row{"5 memory, just grown", "the same after 65537 pushes, one past a doubling", worst, 0, "B", {}, -1,
                breakdown(JUST_GROWN)}};
}

}  // namespace kiv::bench
