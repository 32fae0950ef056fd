// A snapshot's bytes, stored so that consecutive snapshots of a history share
// what did not change between them: a small edit is kept as a delta of the
// snapshot it edits (snapshot_chain.h), anything else in a tree of pieces. Each handle owns an immutable byte
// sequence; its parts may be held by other handles too and are freed with the
// last one that holds them. Every byte of it, bookkeeping included, comes
// from heap_alloc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "heap.h"

namespace kiv {

namespace pieces {
struct Header;
}

// The bytes of a snapshot in one piece: data points into the storage when it
// holds them in one piece already, else into owned, a block made for the
// caller. Null data: the block could not be allocated.
struct ContiguousBytes {
    const void* data = nullptr;
    HeapBlock owned;
};

// What turns one snapshot into another: bytes [pos, pos + removed) of the
// first replaced by the size bytes at data. data points into the storage
// when the second snapshot is held in one piece, else into owned.
struct ChangedRange {
    std::uint32_t pos = 0;
    std::uint32_t removed = 0;
    std::uint32_t size = 0;
    const void* data = nullptr;
    HeapBlock owned;
};

class SnapshotData {
public:
    SnapshotData() = default;
    SnapshotData(SnapshotData&& other) noexcept;
    SnapshotData& operator=(SnapshotData&& other) noexcept;
    SnapshotData(const SnapshotData&) = delete;
    SnapshotData& operator=(const SnapshotData&) = delete;
    ~SnapshotData();

    // One copy of block (which may be null for 0 bytes: an empty document).
    // Empty when it cannot be allocated, and for more than 4 GiB - 1 bytes
    // (a snapshot's size is 32 bits).
    static SnapshotData copy_of(const void* block, std::size_t size);
    // block as an edit of previous: what equals previous is shared with it,
    // the rest is copied. Empty on the same terms as copy_of; a failure
    // leaves previous as it was and holds nothing.
    static SnapshotData edit_of(const SnapshotData& previous, const void* block, std::size_t size);
    // previous with its bytes [pos, pos + removed) replaced by the
    // inserted_size bytes at inserted. Costs the inserted bytes and a path of
    // the tree, whatever the size of the document. Empty when the range
    // lies outside previous, when previous is empty, when the result would
    // exceed 4 GiB - 1 bytes, and when out of memory (holding nothing then).
    static SnapshotData edit_at(const SnapshotData& previous, std::uint32_t pos, std::uint32_t removed,
                                const void* inserted, std::uint32_t inserted_size);
    // previous with its bytes [from, to) replaced by a copy of the size bytes
    // at middle, sharing the rest with it (snapshot_delta.cpp). Empty when it
    // cannot be allocated, and for a range or result out of bounds.
    static SnapshotData spliced(const SnapshotData& previous, std::uint32_t from, std::uint32_t to,
                                const void* middle, std::uint32_t size);

    std::size_t size() const { return size_; }
    bool empty() const { return root_ == nullptr; }
    explicit operator bool() const { return root_ != nullptr; }
    // The bytes when they are held in one piece, else null; never copies.
    const void* get() const;
    ContiguousBytes contiguous() const;
    // Another handle on the same bytes; empty when this one is.
    SnapshotData share() const;
    // The storage itself, for the tests and benchmarks that check its shape
    // (pieces::shape_of reads a delta's chain and the tree under it).
    const pieces::Header* tree() const { return root_; }

private:
    friend struct SnapshotStore;
    SnapshotData(pieces::Header* root, std::uint32_t size) : root_(root), size_(size) {}
    void drop();

    pieces::Header* root_ = nullptr;
    std::uint32_t size_ = 0;
};

// While one exists, buffers that releases leave sparse wait to be copied
// out until the last one goes: for edits made one after another, of which
// only the last tree is kept, whose pieces cover again what the trees
// between them left; and for a whole history let go, whose buffers all go
// with it, and would otherwise be copied out as its newer rows go first.
// Not for rows that go while others stay: a buffer left sparse finds room to
// wait among a few hundred only, and the rest would stay sparse.
class DeferCompaction {
public:
    DeferCompaction();
    ~DeferCompaction();
    DeferCompaction(const DeferCompaction&) = delete;
    DeferCompaction& operator=(const DeferCompaction&) = delete;
};

// The range that turns shown into target, found from what their trees
// share: it costs the entries that lie between the parts they share, never
// a reading of the documents. It covers every byte that differs, and may
// cover more where bytes are equal without being the same stored bytes.
// Identical snapshots give removed = size = 0. False, with out empty, when
// either is empty or the replacement bytes cannot be put in one block.
bool changed_range(const SnapshotData& shown, const SnapshotData& target, ChangedRange& out);

}  // namespace kiv
