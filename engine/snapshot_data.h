// A snapshot's bytes, stored so that consecutive snapshots of a history share
// what did not change between them. Each handle owns an immutable byte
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

class SnapshotData {
public:
    SnapshotData() = default;
    SnapshotData(SnapshotData&& other) noexcept;
    SnapshotData& operator=(SnapshotData&& other) noexcept;
    SnapshotData(const SnapshotData&) = delete;
    SnapshotData& operator=(const SnapshotData&) = delete;
    ~SnapshotData();

    // One copy of block. Empty when it cannot be allocated, and for 0 bytes
    // or more than 4 GiB - 1 (a snapshot's size is 32 bits).
    static SnapshotData copy_of(const void* block, std::size_t size);
    // block as an edit of previous: what equals previous is shared with it,
    // the rest is copied. Empty on the same terms as copy_of; a failure
    // leaves previous as it was and holds nothing.
    static SnapshotData edit_of(const SnapshotData& previous, const void* block, std::size_t size);

    std::size_t size() const { return size_; }
    bool empty() const { return root_ == nullptr; }
    explicit operator bool() const { return root_ != nullptr; }
    // The bytes when they are held in one piece, else null; never copies.
    const void* get() const;
    ContiguousBytes contiguous() const;
    // Another handle on the same bytes; empty when this one is.
    SnapshotData share() const;
    // The storage itself, for the tests and benchmarks that check its shape.
    const pieces::Header* tree() const { return root_; }

private:
    SnapshotData(pieces::Header* root, std::uint32_t size) : root_(root), size_(size) {}
    void drop();

    pieces::Header* root_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace kiv
