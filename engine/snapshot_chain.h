// What the rest of the storage needs to know of snapshots kept as deltas
// (snapshot_data.cpp): a small edit of a snapshot is stored as the edit and
// its bytes, against that snapshot, up to a checkpoint tree every CHAIN
// snapshots of a chain.
#pragma once
#include <cstdint>

#include "snapshot_data.h"
#include "snapshot_delta.h"

namespace kiv {

// The most bytes a delta removes or inserts: a delta keeps its base (what
// the previous snapshot holds) alive, so only an edit whose own bytes are
// about as many as what it keeps of the base's changes is stored as one.
constexpr std::uint32_t SMALL_EDIT = 255;

// Whether data is held as a delta of another snapshot.
bool is_chained(const SnapshotData& data);
// The bytes at the start and the end of a and b (both not empty, either
// chained) that they hold in the same stored bytes; prefix + suffix is at
// most the shorter size.
void chained_ends(const SnapshotData& a, const SnapshotData& b, std::uint32_t& prefix, std::uint32_t& suffix);
// for_each_piece of a chained snapshot.
bool visit_chained(const SnapshotData& data, std::uint32_t from, std::uint32_t to, PieceVisit visit, void* context);

}  // namespace kiv
