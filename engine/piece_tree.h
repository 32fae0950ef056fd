// The storage behind SnapshotData: a persistent B+-tree of pieces.
//
// A buffer is one heap block of bytes that never change; a piece is a slice
// (buffer, offset, length) of one. Leaves hold pieces, inner nodes hold their
// children with each child's byte count, and every leaf is at the same
// depth. Nodes never change once built: an edit copies the path to what it
// changes and shares every other node, so a snapshot costs the bytes it did
// not share plus one path. Buffers and nodes carry plain (non-atomic)
// reference counts: the engine runs on the host's thread only.
//
// A snapshot held as one whole buffer has the buffer as its root, so that an
// unrelated block costs one allocation, as a plain copy does.
//
// Every buffer knows the pieces that point into it (a list through the
// leaves) and how many bytes they and the roots that hold it whole cover.
// When a release leaves a buffer less than half covered, the bytes still
// covered are copied into a buffer of their own and the pieces moved there:
// that costs what survives, which is less than what it frees, and keeps
// every buffer at least half used by live pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kiv::pieces {

// Most entries in a node: an edit copies one node per level, so small nodes
// hold less per snapshot, but more levels cost every walk a trip to memory
// per node. 12 to 24 held within 10% of each other; 16 was the best of them.
constexpr int FANOUT = 16;
constexpr int MIN_ENTRIES = FANOUT / 2;
// Fewest bytes in a piece (unless the whole snapshot is shorter), so that a
// snapshot never has more than size / MIN_PIECE pieces. Each push compares,
// and each restore copies, piece by piece, from buffers all over the heap:
// typing into 1 MiB, 128 bytes held 0.86 KiB a snapshot but a push took 1.1
// to 1.5 times a plain copy; 512 holds 1.5 KiB and takes about 0.85.
constexpr std::uint32_t MIN_PIECE = 512;

constexpr std::uint16_t BUFFER = 0xFFFF;  // height of a buffer
constexpr std::uint16_t DELTA = 0xFFFE;   // height of a delta (snapshot_data.cpp)

struct Header {
    std::uint32_t refs;
    std::uint16_t height;  // 0 for a leaf, BUFFER for a buffer
    std::uint16_t count;   // entries of a node
};

// A child of a node as a value: a piece of a buffer (offset, length), or a
// node of the level below (offset 0, length its byte count).
struct Entry {
    Header* ref;
    std::uint32_t offset;
    std::uint32_t length;
};

// A leaf's entry: a piece, linked into the list of its buffer's pieces.
struct Piece : Entry {
    Piece* prev;
    Piece* next;
};

// A buffer's bookkeeping, in front of its bytes.
struct Buffer {
    Header header;
    std::uint32_t size;
    Piece* first;        // the pieces in leaves that point into it
    std::uint64_t used;  // bytes those pieces and the whole-buffer roots cover, overlaps counted again
};

// A snapshot kept as a small edit of another: base (a tree's root, a whole
// buffer or another delta, held as a root) with its bytes [pos, pos +
// removed) replaced by the inserted bytes that follow this bookkeeping. It
// lies in a slab shared with the deltas made just before and after it, or
// in a heap block of its own (slab 0). count is the delta's depth: how many
// deltas lead from it to the tree under them, its checkpoint. A delta is
// never the base of a tree: only SnapshotData reads one (snapshot_data.cpp).
struct Delta {
    Header header;  // height DELTA, count the depth
    Header* base;
    std::uint32_t pos;
    std::uint16_t slab;  // bytes from the start of its slab to it; 0 for a block of its own
    std::uint8_t removed;
    std::uint8_t inserted;
};
// Where a delta's inserted bytes start: right after inserted, unaligned.
constexpr std::size_t DELTA_HEADER = offsetof(Delta, inserted) + 1;
// Frees a delta whose last reference went (snapshot_data.cpp, which also
// forgets what it knew the delta to be composed of).
void free_delta(Header* delta);

// Where a buffer's bytes start: right after its bookkeeping, aligned to 8
// bytes as msvcrt's 32-bit malloc aligns the blocks a host would otherwise
// get.
constexpr std::size_t BUFFER_HEADER = (sizeof(Buffer) + 7) / 8 * 8;

// The two views of a reference: a node's entries or a buffer's bytes.
inline bool is_buffer(const Header* h) { return h->height == BUFFER; }
inline bool is_delta(const Header* h) { return h->height == DELTA; }
inline Delta* as_delta(Header* h) { return reinterpret_cast<Delta*>(h); }
inline const Delta* as_delta(const Header* h) { return reinterpret_cast<const Delta*>(h); }
inline const unsigned char* inserted_bytes(const Delta* d) {
    return reinterpret_cast<const unsigned char*>(d) + DELTA_HEADER;
}
inline Buffer* as_buffer(Header* h) { return reinterpret_cast<Buffer*>(h); }
inline const Buffer* as_buffer(const Header* h) { return reinterpret_cast<const Buffer*>(h); }
inline Entry* children(Header* node) { return reinterpret_cast<Entry*>(node + 1); }
inline const Entry* children(const Header* node) { return reinterpret_cast<const Entry*>(node + 1); }
inline Piece* pieces_of(Header* leaf) { return reinterpret_cast<Piece*>(leaf + 1); }
inline const Piece* pieces_of(const Header* leaf) { return reinterpret_cast<const Piece*>(leaf + 1); }
// Entry i of a node of any height.
inline const Entry& entry_at(const Header* node, int i) {
    if (node->height == 0) return pieces_of(node)[i];
    return children(node)[i];
}
inline unsigned char* bytes(Header* buffer) { return reinterpret_cast<unsigned char*>(buffer) + BUFFER_HEADER; }
inline const unsigned char* bytes(const Header* buffer) {
    return reinterpret_cast<const unsigned char*>(buffer) + BUFFER_HEADER;
}

inline void retain(Header* shared) { ++shared->refs; }
// Frees shared with its last reference, and then what only it held.
void release(Header* shared);

// One reference, owned: released when it goes, handed on by moving.
class Ref {
public:
    Ref() = default;
    explicit Ref(Header* adopted) : ref_(adopted) {}
    Ref(Ref&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) reset(std::exchange(other.ref_, nullptr));
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    static Ref share(Header* shared) {
        retain(shared);
        return Ref(shared);
    }
    Header* get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    Header* release_ownership() { return std::exchange(ref_, nullptr); }
    void reset(Header* adopted = nullptr) {
        if (ref_) release(ref_);
        ref_ = adopted;
    }

private:
    Header* ref_ = nullptr;
};

// DeferCompaction (snapshot_data.h), of which there may be several at once.
void defer_compaction();
void end_deferred_compaction();

// A buffer holding a copy of size bytes at source (none when size is 0),
// not yet covered by anything; empty when out of memory.
Ref new_buffer(const void* source, std::uint32_t size);

// A snapshot's hold on its root: a whole-buffer root counts as covering all
// of its buffer. Each hold_root is undone by one release_root.
Ref hold_root(Ref root);
Ref share_root(Header* root);
void release_root(Ref root);

// Pieces lie in buffers all over the heap: reading one costs a trip to
// memory before the hardware sees a stream. Asking for the next pieces'
// first bytes early overlaps those trips.
constexpr int PREFETCH_AHEAD = 2;
inline void prefetch(const Entry& piece) {
    const unsigned char* at = bytes(piece.ref) + piece.offset;
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
}

// Calls visit(bytes, length) for every piece of the tree under root, in
// order, until visit returns false.
template <class Visit>
bool each_piece(const Entry& root, Visit&& visit) {
    if (is_buffer(root.ref)) return visit(bytes(root.ref) + root.offset, root.length);
    const int n = root.ref->count;
    if (root.ref->height == 0) {
        const Piece* piece = pieces_of(root.ref);
        for (int i = 0; i < n; ++i) {
            if (i + PREFETCH_AHEAD < n) prefetch(piece[i + PREFETCH_AHEAD]);
            if (!visit(bytes(piece[i].ref) + piece[i].offset, piece[i].length)) return false;
        }
        return true;
    }
    const Entry* child = children(root.ref);
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n) __builtin_prefetch(child[i + 1].ref);
        if (!each_piece(child[i], visit)) return false;
    }
    return true;
}

// The same from the last piece to the first.
template <class Visit>
bool each_piece_backwards(const Entry& root, Visit&& visit) {
    if (is_buffer(root.ref)) return visit(bytes(root.ref) + root.offset, root.length);
    const int n = root.ref->count;
    if (root.ref->height == 0) {
        const Piece* piece = pieces_of(root.ref);
        for (int i = n - 1; i >= 0; --i) {
            if (i - PREFETCH_AHEAD >= 0) prefetch(piece[i - PREFETCH_AHEAD]);
            if (!visit(bytes(piece[i].ref) + piece[i].offset, piece[i].length)) return false;
        }
        return true;
    }
    const Entry* child = children(root.ref);
    for (int i = n - 1; i >= 0; --i) {
        if (i > 0) __builtin_prefetch(child[i - 1].ref);
        if (!each_piece_backwards(child[i], visit)) return false;
    }
    return true;
}

struct PieceSpan {
    std::uint32_t start;
    std::uint32_t end;
};

// Bounds of the piece that holds byte at of the tree under root (at < size).
PieceSpan piece_at(const Entry& root, std::uint32_t at);

// Copies the bytes [from, to) of the tree under root to out.
void copy_range(const Entry& root, std::uint32_t from, std::uint32_t to, unsigned char* out);

// The tree in which the bytes [from, to) of the tree under root are replaced
// by the piece middle (which the caller keeps its own reference to). Empty
// when out of memory, with nothing held and root untouched.
Ref replace(const Entry& root, std::uint32_t from, std::uint32_t to, const Entry& middle);

// Several such replacements at once, in order and apart (each to before
// the next from), as n calls of replace from the last would make them, for
// one copy of the paths they share. At most MAX_REPLACEMENTS: a node's
// entries then still fit what a splice holds at hand.
struct Replacement {
    std::uint32_t from;
    std::uint32_t to;
    Entry middle;
};
constexpr int MAX_REPLACEMENTS = 8;
Ref replace_each(const Entry& root, const Replacement* replacements, int n);

// What a tree looks like, for the tests and benchmarks that check it: valid
// when every leaf is at one depth, every node but the root holds
// MIN_ENTRIES to FANOUT entries, every byte count adds up to size, and
// every piece is on its buffer's list.
struct Shape {
    bool valid;
    int height;  // levels of nodes; 0 for a whole buffer
    std::uint32_t nodes;
    std::uint32_t pieces;
    std::uint32_t shortest_piece;
};
Shape shape_of(const Header* root, std::uint32_t size);

}  // namespace kiv::pieces
