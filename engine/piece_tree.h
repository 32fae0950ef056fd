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
#pragma once
#include <cstddef>
#include <cstdint>

namespace kiv::pieces {

#ifndef KIV_PIECE_FANOUT
#define KIV_PIECE_FANOUT 16
#endif
#ifndef KIV_MIN_PIECE
#define KIV_MIN_PIECE 512
#endif

// Most entries in a node: an edit copies one node per level, so small nodes
// hold less per snapshot, but more levels cost every walk a trip to memory
// per node. 12 to 24 held within 10% of each other; 16 was the best of them.
constexpr int FANOUT = KIV_PIECE_FANOUT;
constexpr int MIN_ENTRIES = FANOUT / 2;
// Fewest bytes in a piece (unless the whole snapshot is shorter), so that a
// snapshot never has more than size / MIN_PIECE pieces. Each push compares,
// and each restore copies, piece by piece, from buffers all over the heap:
// typing into 1 MiB, 128 bytes held 0.86 KiB a snapshot but a push took 1.1
// to 1.5 times a plain copy; 512 holds 1.5 KiB and takes about 0.85.
constexpr std::uint32_t MIN_PIECE = KIV_MIN_PIECE;

constexpr std::uint16_t BUFFER = 0xFFFF;  // height of a buffer

struct Header {
    std::uint32_t refs;
    std::uint16_t height;  // 0 for a leaf, BUFFER for a buffer
    std::uint16_t count;   // entries of a node
};

// A child of a node: a piece of a buffer in a leaf (offset, length), a node
// of the level below (offset 0, length its byte count) in an inner node.
struct Entry {
    Header* ref;
    std::uint32_t offset;
    std::uint32_t length;
};

inline Entry* entries(Header* node) { return reinterpret_cast<Entry*>(node + 1); }
inline const Entry* entries(const Header* node) { return reinterpret_cast<const Entry*>(node + 1); }

// Where a buffer's bytes start: 8 bytes in, aligned as msvcrt's 32-bit
// malloc aligns the blocks a host would otherwise get. Natively 16 would
// match malloc's alignment, but a 1 KiB snapshot would then no longer fit
// glibc's per-thread cache (blocks of up to 1032 bytes), and pushing and
// freeing one took twice as long.
constexpr std::size_t BUFFER_HEADER = 8;
static_assert(sizeof(Header) <= BUFFER_HEADER, "a buffer's header fits before its bytes");
inline unsigned char* bytes(Header* buffer) {
    return reinterpret_cast<unsigned char*>(buffer) + BUFFER_HEADER;
}
inline const unsigned char* bytes(const Header* buffer) {
    return reinterpret_cast<const unsigned char*>(buffer) + BUFFER_HEADER;
}

// A buffer holding a copy of size bytes at source; null when out of memory.
Header* new_buffer(const void* source, std::uint32_t size);

inline void retain(Header* shared) { ++shared->refs; }
// Frees shared with its last reference, and then what only it held.
void release(Header* shared);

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
    if (root.ref->height == BUFFER) return visit(bytes(root.ref) + root.offset, root.length);
    const Entry* child = entries(root.ref);
    const int n = root.ref->count;
    if (root.ref->height == 0) {
        for (int i = 0; i < n; ++i) {
            if (i + PREFETCH_AHEAD < n) prefetch(child[i + PREFETCH_AHEAD]);
            if (!visit(bytes(child[i].ref) + child[i].offset, child[i].length)) return false;
        }
        return true;
    }
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n) __builtin_prefetch(child[i + 1].ref);
        if (!each_piece(child[i], visit)) return false;
    }
    return true;
}

// The same from the last piece to the first.
template <class Visit>
bool each_piece_backwards(const Entry& root, Visit&& visit) {
    if (root.ref->height == BUFFER) return visit(bytes(root.ref) + root.offset, root.length);
    const Entry* child = entries(root.ref);
    const int n = root.ref->count;
    if (root.ref->height == 0) {
        for (int i = n - 1; i >= 0; --i) {
            if (i - PREFETCH_AHEAD >= 0) prefetch(child[i - PREFETCH_AHEAD]);
            if (!visit(bytes(child[i].ref) + child[i].offset, child[i].length)) return false;
        }
        return true;
    }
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

// The tree in which the bytes [from, to) of the tree under root are replaced
// by the piece middle (which the caller keeps its own reference to). Null
// when out of memory, with nothing held and root untouched.
Header* replace(const Entry& root, std::uint32_t from, std::uint32_t to, const Entry& middle);

// What a tree looks like, for the tests and benchmarks that check it: valid
// when every leaf is at one depth, every node but the root holds
// MIN_ENTRIES to FANOUT entries, and every byte count adds up to size.
struct Shape {
    bool valid;
    int height;  // levels of nodes; 0 for a whole buffer
    std::uint32_t nodes;
    std::uint32_t pieces;
    std::uint32_t shortest_piece;
};
Shape shape_of(const Header* root, std::uint32_t size);

}  // namespace kiv::pieces
