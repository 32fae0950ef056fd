#include "snapshot_memory.h"

#include <malloc.h>

#include <cstdio>
#include <string>

#include "host.h"
#include "history.h"
#include "library.h"

namespace kiv::bench {

namespace {

constexpr int SNAPSHOTS = 100000;
constexpr int JUST_GROWN = 65537;
constexpr std::uint32_t FILE_ID = 1;

// In use by the program: arena chunks with their headers, and mmapped blocks.
double heap_in_use() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct Held {
    double beyond_data;  // per snapshot
    std::string breakdown;
};

Held held_after(const HostBlock& host, int count) {
    start_library();
    double before = heap_in_use();
    register_file(FILE_ID);
    push_many(FILE_ID, count, host);
    double held = heap_in_use() - before;
    const auto& snapshots = find_history(FILE_ID)->snapshots;
    char breakdown[160];
    std::snprintf(breakdown, sizeof breakdown,
                  "record %u B (64-bit); capacity %zu, %.1f B of slack; the rest is malloc's chunk header",
                  static_cast<unsigned>(sizeof(Snapshot)), snapshots.capacity(),
                  static_cast<double>(snapshots.capacity() - snapshots.size()) * sizeof(Snapshot) / count);
    stop_library();
    return {held / count - static_cast<double>(host.size()), breakdown};
}

}  // namespace

std::vector<Row> snapshot_memory_rows() {
    HostBlock host(16);
    const std::string block = std::to_string(host.size()) + "-byte block (glibc mallinfo2)";
    Held at_target = held_after(host, SNAPSHOTS);
    // One past a doubling: the most slack that growth leaves.
    Held worst = held_after(host, JUST_GROWN);
    return {Row{"5 memory per snapshot", "heap bytes held per snapshot beyond its data, 100000 pushes of a " + block,
                at_target.beyond_data, 0, "B", "<= 128 B", at_target.beyond_data <= 128 ? 1 : 0,
                at_target.breakdown},
            Row{"5 memory, just grown", "the same after 65537 pushes, one past a doubling", worst.beyond_data, 0,
                "B", {}, -1, worst.breakdown}};
}

}  // namespace kiv::bench
