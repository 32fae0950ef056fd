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

}  // namespace

HeapUse heap_use() {
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    PROCESS_HEAP_ENTRY entry = {};
    HeapUse use{0, 0};
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
            use.bytes += entry.cbData + entry.cbOverhead;
            ++use.blocks;
        }
    HeapUnlock(heap);
    return use;
}

// Busy blocks with the heap's own overhead for each.
double heap_in_use() { return heap_use().bytes; }

namespace {

// The capacity that growth by doubling from 8 reaches for count snapshots.
std::size_t doubled_capacity(std::size_t count) {
    std::size_t capacity = 8;
    while (capacity < count) capacity *= 2;
    return capacity;
}

// Bytes held per snapshot beyond its data after count pushes of host and
// other in turn, so that every snapshot holds a copy of its own.
double beyond_data(const HostBlock& host, const HostBlock& other, int count) {
    double before = heap_in_use();
    register_file(FILE_ID);
    push_many(FILE_ID, count, host, other);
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


void add_session_rows(std::vector<Row>& rows, const char* name, std::size_t size, int pushes, double bound,
                      std::FILE* series) {
    TypingSession session =
        type_keystrokes(FILE_ID, size, pushes, heap_in_use, sizeof(Snapshot), 1000, series);
    kiv_uninitfile(FILE_ID);
    add_typing_rows(rows, name, size, pushes, session.accepted, session.beyond_newest, bound,
                    " (HeapWalk of the CRT heap)", "");
}

}  // namespace

std::vector<Row> memory_rows(const char* series_path) {
    HostBlock host(16);
    HostBlock other(16, 'o');
    const std::string block = std::to_string(host.size()) + "-byte blocks in turn (HeapWalk of the CRT heap)";
    double beyond = beyond_data(host, other, SNAPSHOTS);
    // One past a doubling: the most slack that growth leaves.
    double worst = beyond_data(host, other, JUST_GROWN);
    std::vector<Row> rows;
    add_memory_rows(rows, block, beyond, breakdown(SNAPSHOTS), worst, breakdown(JUST_GROWN));
    std::FILE* series = series_path ? std::fopen(series_path, "w") : nullptr;
    if (series) std::fprintf(series, "# pushes, heap bytes kiv holds, bytes plain copies would hold\n");
    add_session_rows(rows, "1 MiB", 1 << 20, SNAPSHOTS, 2048, series);
    if (series) std::fclose(series);
    add_session_rows(rows, "10 MiB", 10 << 20, 10000, 3072, nullptr);
    return rows;
}

}  // namespace kiv::bench
