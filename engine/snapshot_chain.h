// What the rest of the storage needs to know of snapshots kept as deltas
// (snapshot_data.cpp): a small edit of a snapshot is stored as the edit and
// its bytes, against that snapshot, up to a checkpoint tree every CHAIN
// snapshots of a chain.
#pragma once
#include <cstddef>
#include <cstdint>

#include "snapshot_data.h"
#include "snapshot_delta.h"

namespace kiv {

// The most bytes a delta removes or inserts: a delta keeps its base (what
// the previous snapshot holds) alive, so only an edit whose own bytes are
// about as many as what it keeps of the base's changes is stored as one.
constexpr std::uint32_t SMALL_EDIT = 255;
// Bytes of deltas of deleted rows that a chain keeps without asking what a
// tree of the row above them would cost (which composes the chain).
constexpr std::size_t DETACH_ABOVE = 256;

// Whether data is held as a delta of another snapshot.
bool is_chained(const SnapshotData& data);
// The bytes at the start and the end of a and b (both not empty, either
// chained) that they hold in the same stored bytes; prefix + suffix is at
// most the shorter size.
void chained_ends(const SnapshotData& a, const SnapshotData& b, std::uint32_t& prefix, std::uint32_t& suffix);
// Frees what data's chain of deltas holds only for snapshots that are gone
// (their rows deleted). below is the snapshot held just before data, or
// null. When the chain does not reach below, its checkpoint is held for no
// row: data is made to stand on a tree of its own bytes, and releases its
// chain. When it does, the deltas in between are kept until they hold more
// than DETACH_ABOVE bytes and more than that tree would cost. Depths along
// the chain are set right either way. False only when the tree could not
// be allocated: data stays as it was, the same bytes.
bool settle_chain(SnapshotData& data, const SnapshotData* below);

// for_each_piece of a chained snapshot.
bool visit_chained(const SnapshotData& data, std::uint32_t from, std::uint32_t to, PieceVisit visit, void* context);

}  // namespace kiv
