// Heap bytes that kiv holds per snapshot: beyond the snapshot's data for
// unrelated blocks, beyond the newest document for keystroke sessions.
#pragma once
#include <vector>

#include "../rows.h"

namespace kiv::bench {

// series_path: where the 1 MiB session's memory is written against its
// pushes, for the plot; null: nowhere.
std::vector<Row> snapshot_memory_rows(const char* series_path);

// Heap bytes per keystroke snapshot made with kiv_push_edit and kiv_push_bytes
// (edit_bench.cpp).
std::vector<Row> edit_memory_rows();

}  // namespace kiv::bench
