// What a saved history needs from the snapshot storage, and all it knows of
// it: how one snapshot differs from another by what they share in memory,
// their bytes piece by piece, and (SnapshotData::spliced) a snapshot rebuilt
// as an edit of another, which brings that sharing back.
#pragma once
#include <cstdint>

#include "snapshot_data.h"

namespace kiv {

// after is before with before's bytes [from, before_to) replaced by after's
// bytes [from, after_to); what lies outside is held by both in the same
// pieces, so a history written as these differences writes what it shares
// in memory once.
struct Difference {
    std::uint32_t from;
    std::uint32_t before_to;
    std::uint32_t after_to;
};
Difference difference(const SnapshotData& before, const SnapshotData& after);

// The bytes after holds in before's place, [from, after_to), when after is
// kept as an edit of before itself: they lie in one run then, and a save
// writes them as they are without reading after through its chain. Null
// otherwise (read them with for_each_piece); d is the difference either way.
const unsigned char* edit_bytes(const SnapshotData& before, const SnapshotData& after, Difference& d);

// An edit of a chained snapshot that the storage made a tree of its own (a
// chain's checkpoint, or an edit too large for a delta): the tree keeps no
// link to the snapshot it was made from, so without this a save compares
// the two. The snapshot whose root is made is the one whose root is from
// with bytes [pos, pos + removed) replaced by the inserted bytes that made
// holds at pos. Both roots must be held for it to say anything.
struct CheckpointEdit {
    const pieces::Header* made;
    const pieces::Header* from;
    std::uint32_t pos;
    std::uint32_t removed;
    std::uint32_t inserted;
};
// Forgets the last checkpoint an edit made; the next one is remembered.
void forget_made_checkpoint();
// The edit that made data, when it is the checkpoint made since
// forget_made_checkpoint; that is forgotten then either way.
bool take_made_checkpoint(const SnapshotData& data, CheckpointEdit& out);
// The difference between base and row that edit says, when it is the edit
// that made row of base (checked against both and their sizes).
bool checkpoint_difference(const CheckpointEdit& edit, const SnapshotData& base, const SnapshotData& row,
                           Difference& d);

// Calls visit(context, bytes, length) for the pieces of data's bytes
// [from, to), in order, until it returns false; false then.
using PieceVisit = bool (*)(void* context, const unsigned char* bytes, std::uint32_t length);
bool for_each_piece(const SnapshotData& data, std::uint32_t from, std::uint32_t to, PieceVisit visit,
                    void* context);

template <class Visit>
bool for_each_piece(const SnapshotData& data, std::uint32_t from, std::uint32_t to, Visit&& visit) {
    return for_each_piece(
        data, from, to,
        [](void* context, const unsigned char* bytes, std::uint32_t length) {
            return (*static_cast<Visit*>(context))(bytes, length);
        },
        &visit);
}

}  // namespace kiv
