/*
 * Measures how many heap bytes one snapshot costs, by reading malloc's totals before and after a
 * run of pushes. Two runs alternate small unlike blocks and subtract the block size; two typing
 * sessions subtract the newest document instead. Each run starts the library and stops it again,
 * so none inherits another's history, and whatever describes that history has to be read before
 * the stop. The figures come back as table rows.
 */
#include "snapshot_memory.h"

#include <malloc.h>

#include <cstdio>
#include <string>

#include "history.h"
#include "host.h"
#include "library.h"
#include "piece_tree.h"

namespace kiv::bench {

namespace {

constexpr int SNAPSHOTS = 100000;
// 2^16 + 1: a buffer that doubles to 131072 records for this push has 65535 of them unused.
constexpr int JUST_GROWN = 65537;
constexpr std::uint32_t FILE_ID = 1;
// What glibc adds to each block it hands out.
constexpr double CHUNK_HEADER = 8;

// In use by the program: arena chunks with their headers, and mmapped blocks.
double heap_in_use() {
    // Large blocks are mmapped and counted in hblkhd alone, so uordblks by itself would lose a big
    // record buffer.
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct Held {
    double beyond_data;  // per snapshot
    std::string breakdown;
};

// Two blocks in turn, so that every snapshot holds a copy of its own.
Held held_after(const HostBlock& even, const HostBlock& odd, int count) {
    start_library();
    // Read after the start and before the registration: the library's start-up memory is left out,
    // the file's own record is spread over the count.
    double before = heap_in_use();
    register_file(FILE_ID);
    push_many(FILE_ID, count, even, odd);
    double held = heap_in_use() - before;
    const auto& snapshots = find_history(FILE_ID)->snapshots;
    char breakdown[200];
    std::snprintf(breakdown, sizeof breakdown,
                  "record %u B (64-bit); capacity %zu, %.1f B of slack; buffer header %u B; the rest is malloc's chunk header",
                  static_cast<unsigned>(sizeof(Snapshot)), snapshots.capacity(),
                  static_cast<double>(snapshots.capacity() - snapshots.size()) * sizeof(Snapshot) / count,
                  static_cast<unsigned>(pieces::BUFFER_HEADER));
    stop_library();
    // With 16-byte blocks, growth of 6400000 bytes over 100000 pushes would give 64 - 16 = 48.
    return {held / count - static_cast<double>(even.size()), breakdown};
}

// The tree's shape of the newest snapshot of the typed file.
std::string newest_shape() {
    const Snapshot& newest = find_history(FILE_ID)->snapshots.back();
    pieces::Shape shape = pieces::shape_of(newest.data.tree(), newest.size());
    char text[200];
    std::snprintf(text, sizeof text,
                  "newest snapshot: %u pieces, %u nodes, %d levels; fanout %d, pieces of at least %u B",
                  shape.pieces, shape.nodes, shape.height, pieces::FANOUT,
                  static_cast<unsigned>(pieces::MIN_PIECE));
    return text;
}

void add_session_rows(std::vector<Row>& rows, const char* name, std::size_t size, int pushes,
                      double bound, std::FILE* series) {
    start_library();
    TypingSession session =
        type_keystrokes(FILE_ID, size, pushes, heap_in_use, CHUNK_HEADER + sizeof(Snapshot), 1000, series);
    std::string shape = newest_shape();
    stop_library();
    add_typing_rows(rows, name, size, pushes, session.accepted, session.beyond_newest, bound,
                    ", the same session", "; " + shape);
}

}  // namespace

std::vector<Row> snapshot_memory_rows(const char* series_path) {
    HostBlock even(16, 'e');
    HostBlock odd(16, 'o');
    const std::string block = std::to_string(even.size()) + "-byte blocks in turn (glibc mallinfo2)";
    Held at_target = held_after(even, odd, SNAPSHOTS);
    // One past a doubling: the most slack that growth leaves.
    Held worst = held_after(even, odd, JUST_GROWN);
    std::vector<Row> rows;
    add_memory_rows(rows, block, at_target.beyond_data, at_target.breakdown, worst.beyond_data, worst.breakdown);

    std::FILE* series = series_path ? std::fopen(series_path, "w") : nullptr;
    // glibc allocates a stream's buffer at its first write; this one comes before the session's
    // baseline reading, so the buffer is not counted as kiv's.
    if (series) std::fprintf(series, "# pushes, heap bytes kiv holds, bytes plain copies would hold\n");
    add_session_rows(rows, "1 MiB", 1 << 20, SNAPSHOTS, 2048, series);
    if (series) std::fclose(series);
    add_session_rows(rows, "10 MiB", 10 << 20, 10000, 3072, nullptr);
    return rows;
}

}  // namespace kiv::bench
