#include "piece_tree.h"

#include <cstdint>
#include <cstring>

#include "heap.h"

namespace kiv::pieces {

namespace {

// The most entries a splice has at hand at one level: a node's own, what
// its two changed children became, and two nodes merged into one.
constexpr int CAPACITY = 2 * FANOUT + 4;

// Entries a splice has built or kept, each holding one reference, from
// first_ on (those before were handed to a node); released unless handed on.
class Items {
public:
    Items() = default;
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() {
        for (int i = first_; i < count_; ++i) release(items_[i].ref);
    }

    int size() const { return count_ - first_; }
    const Entry& operator[](int i) const { return items_[first_ + i]; }
    Entry* begin() { return items_ + first_; }

    void add_owned(const Entry& entry) { items_[count_++] = entry; }
    void add_shared(const Entry& entry) {
        retain(entry.ref);
        add_owned(entry);
    }
    // The first n now belong to someone else.
    void hand_over(int n) { first_ += n; }
    // Puts the entries of with in place of the two at i.
    void replace_pair(int i, Items& with) {
        Entry* at = begin() + i;
        release(at[0].ref);
        release(at[1].ref);
        int moved = with.size();
        std::memmove(at + moved, at + 2, sizeof(Entry) * static_cast<std::size_t>(size() - i - 2));
        std::memcpy(at, with.begin(), sizeof(Entry) * static_cast<std::size_t>(moved));
        count_ += moved - 2;
        with.hand_over(moved);
    }

private:
    Entry items_[CAPACITY];
    int first_ = 0;
    int count_ = 0;
};

// A node of height over the n entries at from, taking their references;
// the entry for it in its parent. Null ref when out of memory.
Entry make_node(std::uint16_t height, const Entry* from, int n) {
    void* block = heap_alloc(sizeof(Header) + sizeof(Entry) * static_cast<std::size_t>(n));
    if (!block) return {nullptr, 0, 0};
    auto* node = static_cast<Header*>(block);
    node->refs = 1;
    node->height = height;
    node->count = static_cast<std::uint16_t>(n);
    std::memcpy(entries(node), from, sizeof(Entry) * static_cast<std::size_t>(n));
    std::uint32_t length = 0;
    for (int i = 0; i < n; ++i) length += from[i].length;
    return {node, 0, length};
}

// Puts the entries of from into as few nodes of height as hold them, of
// even sizes, and adds those to out.
bool package(Items& from, std::uint16_t height, Items& out) {
    int n = from.size();
    int nodes = (n + FANOUT - 1) / FANOUT;
    for (int j = 0; j < nodes; ++j) {
        int take = n / nodes + (j < n % nodes ? 1 : 0);
        Entry node = make_node(height, from.begin(), take);
        if (!node.ref) return false;
        from.hand_over(take);
        out.add_owned(node);
    }
    return true;
}

int underfull(const Items& nodes) {
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].ref->count < MIN_ENTRIES) return i;
    return -1;
}

// Merges each node of nodes (all of one height) that has fewer than
// MIN_ENTRIES entries with a neighbour, so that the tree stays balanced
// however much an edit removed. A lone node is left for the level above.
bool merge_underfull(Items& nodes) {
    while (nodes.size() > 1) {
        int i = underfull(nodes);
        if (i < 0) break;
        int left = i > 0 ? i - 1 : i;
        Items joined;
        for (int k = left; k <= left + 1; ++k) {
            const Header* node = nodes[k].ref;
            for (std::uint16_t e = 0; e < node->count; ++e) joined.add_shared(entries(node)[e]);
        }
        // Two lone nodes that met here may each hold a lone node of the
        // level below: those meet now.
        std::uint16_t height = nodes[left].ref->height;
        if (height > 0 && !merge_underfull(joined)) return false;
        Items rebuilt;
        if (!package(joined, height, rebuilt)) return false;
        nodes.replace_pair(left, rebuilt);
    }
    return true;
}

struct Splice {
    std::uint32_t from;
    std::uint32_t to;
    const Entry& middle;
};

Entry slice(const Entry& piece, std::uint32_t skip, std::uint32_t length) {
    return {piece.ref, piece.offset + skip, length};
}

// The leaf's pieces before the cut, the middle when it goes here, and the
// pieces after the cut.
void splice_leaf(const Entry* piece, int n, std::uint32_t base, const Splice& s, bool insert,
                 Items& out) {
    std::uint32_t start = base;
    for (int i = 0; i < n; start += piece[i].length, ++i)
        if (start < s.from) {
            std::uint32_t end = start + piece[i].length;
            out.add_shared(slice(piece[i], 0, (end < s.from ? end : s.from) - start));
        }
    if (insert) out.add_shared(s.middle);
    start = base;
    for (int i = 0; i < n; start += piece[i].length, ++i) {
        std::uint32_t end = start + piece[i].length;
        if (end > s.to) {
            std::uint32_t skip = start < s.to ? s.to - start : 0;
            out.add_shared(slice(piece[i], skip, piece[i].length - skip));
        }
    }
}

// Adds to out the nodes, of the height of subtree's root, that replace it.
// Children wholly inside the cut are dropped unvisited, so that a large cut
// costs no more than a small one.
bool splice(const Entry& subtree, std::uint32_t base, const Splice& s, bool insert, Items& out) {
    const Header* node = subtree.ref;
    // A whole-buffer root is a leaf of one piece.
    bool lone_piece = node->height == BUFFER;
    std::uint16_t height = lone_piece ? 0 : node->height;
    const Entry* child = lone_piece ? &subtree : entries(node);
    int n = lone_piece ? 1 : node->count;

    Items kept;
    if (height == 0) {
        splice_leaf(child, n, base, s, insert, kept);
    } else {
        std::uint32_t end = base + subtree.length;
        std::uint32_t start = base;
        for (int i = 0; i < n; start += child[i].length, ++i) {
            std::uint32_t child_end = start + child[i].length;
            bool holds_insert = insert && s.from >= start &&
                                (s.from < child_end || (i == n - 1 && s.from == end));
            bool outside = child_end <= s.from || start >= s.to;
            bool inside = start >= s.from && child_end <= s.to;
            if (holds_insert || (!outside && !inside)) {
                if (!splice(child[i], start, s, holds_insert, kept)) return false;
            } else if (outside) {
                kept.add_shared(child[i]);
            }
        }
        if (!merge_underfull(kept)) return false;
    }
    return package(kept, height, out);
}

PieceSpan piece_in(const Entry& subtree, std::uint32_t base, std::uint32_t at) {
    if (subtree.ref->height == BUFFER) return {base, base + subtree.length};
    const Entry* child = entries(subtree.ref);
    std::uint16_t last = static_cast<std::uint16_t>(subtree.ref->count - 1);
    for (std::uint16_t i = 0; i < last; base += child[i].length, ++i)
        if (at < base + child[i].length) return piece_in(child[i], base, at);
    return piece_in(child[last], base, at);
}

// Bytes under node, or 0 when something under it is out of shape.
std::uint32_t check(const Header* node, bool root, Shape& shape) {
    if (node->height == BUFFER) return 0;
    ++shape.nodes;
    int fewest = root ? (node->height ? 2 : 1) : MIN_ENTRIES;
    if (node->count < fewest || node->count > FANOUT) shape.valid = false;
    std::uint32_t total = 0;
    for (std::uint16_t i = 0; i < node->count; ++i) {
        const Entry& entry = entries(node)[i];
        if (node->height == 0) {
            if (entry.ref->height != BUFFER || entry.length == 0) shape.valid = false;
            ++shape.pieces;
            if (entry.length < shape.shortest_piece) shape.shortest_piece = entry.length;
        } else if (entry.ref->height != node->height - 1 || check(entry.ref, false, shape) != entry.length) {
            shape.valid = false;
        }
        total += entry.length;
    }
    return total;
}

}  // namespace

Shape shape_of(const Header* root, std::uint32_t size) {
    if (root->height == BUFFER) return {true, 0, 0, 1, size};
    Shape shape{true, root->height + 1, 0, 0, UINT32_MAX};
    if (check(root, true, shape) != size) shape.valid = false;
    return shape;
}

Header* new_buffer(const void* source, std::uint32_t size) {
    if (size > SIZE_MAX - BUFFER_HEADER) return nullptr;
    void* block = heap_alloc(BUFFER_HEADER + size);
    if (!block) return nullptr;
    auto* buffer = static_cast<Header*>(block);
    buffer->refs = 1;
    buffer->height = BUFFER;
    buffer->count = 0;
    std::memcpy(bytes(buffer), source, size);
    return buffer;
}

void release(Header* shared) {
    if (--shared->refs) return;
    if (shared->height != BUFFER)
        for (std::uint16_t i = 0; i < shared->count; ++i) release(entries(shared)[i].ref);
    heap_free(shared);
}

PieceSpan piece_at(const Entry& root, std::uint32_t at) { return piece_in(root, 0, at); }

Header* replace(const Entry& root, std::uint32_t from, std::uint32_t to, const Entry& middle) {
    Items top;
    if (!splice(root, 0, Splice{from, to, middle}, true, top)) return nullptr;
    if (top.size() == 0 || !merge_underfull(top)) return nullptr;
    Header* tree;
    if (top.size() == 1) {
        tree = top[0].ref;
        top.hand_over(1);
    } else {
        // At most two nodes: what one root split into.
        int n = top.size();
        Entry root = make_node(static_cast<std::uint16_t>(top[0].ref->height + 1), top.begin(), n);
        if (!root.ref) return nullptr;
        top.hand_over(n);
        tree = root.ref;
    }
    // A root of one child is that child: the tree is only as deep as its size needs.
    while (tree->height != 0 && tree->count == 1) {
        Header* child = entries(tree)[0].ref;
        retain(child);
        release(tree);
        tree = child;
    }
    return tree;
}

}  // namespace kiv::pieces
