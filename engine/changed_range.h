// Where two snapshots differ, found from their storage: the walk skips every
// node and piece the two share, so it costs what differs, never a reading of
// both documents.
#pragma once
#include <cstdint>

#include "snapshot_data.h"

namespace kiv {

// Bytes [pos, pos + removed) of `from` became bytes [pos, pos + inserted) of
// `to`; everything before and after is the same in both. It covers every
// byte that differs, and may cover bytes that only happen to be equal.
struct ChangedRange {
    std::uint32_t pos;
    std::uint32_t removed;
    std::uint32_t inserted;
};

ChangedRange changed_range(const SnapshotData& from, const SnapshotData& to);

// Bytes [begin, end) of data in one block: a pointer into the storage when
// they lie in one piece, else a copy (null data: no room for it). Reads only
// the pieces in that range.
ContiguousBytes bytes_between(const SnapshotData& data, std::uint32_t begin, std::uint32_t end);

}  // namespace kiv
