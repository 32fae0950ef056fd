// Heap bytes that kiv holds per snapshot beyond the snapshot's data.
#pragma once
#include <vector>

#include "../rows.h"

namespace kiv::bench {

std::vector<Row> snapshot_memory_rows();

}  // namespace kiv::bench
