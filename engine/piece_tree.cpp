#include "piece_tree.h"

#include <algorithm>
#include <cassert>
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

    // Takes entry's reference; false (and the reference released) when full.
    bool add_owned(const Entry& entry) {
        if (count_ == CAPACITY) {
            release(entry.ref);
            return false;
        }
        items_[count_++] = entry;
        return true;
    }
    bool add_shared(const Entry& entry) {
        retain(entry.ref);
        return add_owned(entry);
    }
    // The first n now belong to someone else.
    void hand_over(int n) { first_ += n; }
    // Puts the entries of with in place of the two at i; false when they do
    // not fit.
    bool replace_pair(int i, Items& with) {
        int moved = with.size();
        if (count_ + moved - 2 > CAPACITY) return false;
        Entry* at = begin() + i;
        release(at[0].ref);
        release(at[1].ref);
        std::memmove(at + moved, at + 2, sizeof(Entry) * static_cast<std::size_t>(size() - i - 2));
        std::memcpy(at, with.begin(), sizeof(Entry) * static_cast<std::size_t>(moved));
        count_ += moved - 2;
        with.hand_over(moved);
        return true;
    }

private:
    Entry items_[CAPACITY];
    int first_ = 0;
    int count_ = 0;
};

void link(Piece& piece) {
    Buffer* buffer = as_buffer(piece.ref);
    piece.prev = nullptr;
    piece.next = buffer->first;
    if (buffer->first) buffer->first->prev = &piece;
    buffer->first = &piece;
    buffer->used += piece.length;
}

void unlink(Piece& piece) {
    Buffer* buffer = as_buffer(piece.ref);
    if (piece.prev) piece.prev->next = piece.next;
    else buffer->first = piece.next;
    if (piece.next) piece.next->prev = piece.prev;
    buffer->used -= piece.length;
}

// A node of height over the n entries at from, taking their references;
// the entry for it in its parent. Null ref when out of memory.
Entry make_node(std::uint16_t height, const Entry* from, int n) {
    const std::size_t entry_size = height == 0 ? sizeof(Piece) : sizeof(Entry);
    void* block = heap_alloc(sizeof(Header) + entry_size * static_cast<std::size_t>(n));
    if (!block) return {nullptr, 0, 0};
    auto* node = static_cast<Header*>(block);
    node->refs = 1;
    node->height = height;
    node->count = static_cast<std::uint16_t>(n);
    std::uint32_t length = 0;
    for (int i = 0; i < n; ++i) length += from[i].length;
    if (height == 0) {
        Piece* piece = pieces_of(node);
        for (int i = 0; i < n; ++i) {
            static_cast<Entry&>(piece[i]) = from[i];
            link(piece[i]);
        }
    } else {
        std::memcpy(children(node), from, sizeof(Entry) * static_cast<std::size_t>(n));
    }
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
        if (!out.add_owned(node)) return false;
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
            for (std::uint16_t e = 0; e < node->count; ++e)
                if (!joined.add_shared(entry_at(node, e))) return false;
        }
        // Two lone nodes that met here may each hold a lone node of the
        // level below: those meet now.
        std::uint16_t height = nodes[left].ref->height;
        if (height > 0 && !merge_underfull(joined)) return false;
        Items rebuilt;
        if (!package(joined, height, rebuilt)) return false;
        if (!nodes.replace_pair(left, rebuilt)) return false;
    }
    return true;
}

// The replacements of one splice, in order, each [from, to) before the
// next one's from. A subtree gets those that touch it; the middles of those
// it holds (held) go into it: each middle goes where its from lies, a from
// at the subtree's end only when tail says the end is this subtree's.
struct Splice {
    const Replacement* at;
    int n;
    bool tail;
    bool holds(const Replacement& r, std::uint32_t base, std::uint32_t end) const {
        return r.from >= base && (r.from < end || (tail && r.from == end));
    }
};

Entry slice(const Entry& piece, std::uint32_t skip, std::uint32_t length) {
    return {piece.ref, piece.offset + skip, length};
}

// The leaf's pieces outside the cuts, in order, each middle it holds
// where its cut was: the pieces between one cut and the next (or the
// leaf's ends), then that cut's middle.
bool splice_leaf(const Entry* piece, std::size_t stride, int n, std::uint32_t base, std::uint32_t end,
                 const Splice& s, Items& out) {
    auto at = [&](int i) -> const Entry& {
        return *reinterpret_cast<const Entry*>(reinterpret_cast<const char*>(piece) + stride * static_cast<std::size_t>(i));
    };
    int first = 0;  // the first piece that does not end before the gap
    std::uint32_t first_start = base;
    for (int j = 0; j <= s.n; ++j) {
        const std::uint32_t gap_from = j == 0 ? 0 : s.at[j - 1].to;
        const std::uint32_t gap_to = j == s.n ? 0xFFFFFFFFu : s.at[j].from;
        while (first < n && first_start + at(first).length <= gap_from) first_start += at(first++).length;
        std::uint32_t start = first_start;
        for (int i = first; i < n && start < gap_to; start += at(i).length, ++i) {
            const std::uint32_t from = std::max(start, gap_from), to = std::min(start + at(i).length, gap_to);
            if (from < to && !out.add_shared(slice(at(i), from - start, to - from))) return false;
        }
        if (j < s.n && s.holds(s.at[j], base, end) && s.at[j].middle.length && !out.add_shared(s.at[j].middle))
            return false;
    }
    return true;
}

// Adds to out the nodes, of the height of subtree's root, that replace it.
// Children wholly inside a cut are dropped unvisited, so that a large cut
// costs no more than a small one.
bool splice(const Entry& subtree, std::uint32_t base, const Splice& s, Items& out) {
    const Header* node = subtree.ref;
    const std::uint32_t end = base + subtree.length;
    Items kept;
    if (is_buffer(node)) {
        // A whole-buffer root is a leaf of one piece.
        if (!splice_leaf(&subtree, sizeof(Entry), 1, base, end, s, kept)) return false;
    } else if (node->height == 0) {
        if (!splice_leaf(pieces_of(node), sizeof(Piece), node->count, base, end, s, kept)) return false;
    } else {
        const Entry* child = children(node);
        const int n = node->count;
        std::uint32_t start = base;
        int first = 0;  // the first replacement that may touch the child
        for (int i = 0; i < n; start += child[i].length, ++i) {
            const std::uint32_t child_end = start + child[i].length;
            const Splice within{nullptr, 0, s.tail && i == n - 1};
            while (first < s.n && s.at[first].to < start) ++first;
            int last = first;  // past the last that touches it
            bool visit = false, inside = false;
            for (; last < s.n && s.at[last].from <= child_end; ++last) {
                const Replacement& r = s.at[last];
                if (within.holds(r, start, child_end)) visit = true;
                else if (r.from < child_end && r.to > start) {
                    if (r.from <= start && r.to >= child_end) inside = true;
                    else visit = true;
                }
            }
            if (visit) {
                if (!splice(child[i], start, Splice{s.at + first, last - first, within.tail}, kept)) return false;
            } else if (!inside) {
                if (!kept.add_shared(child[i])) return false;
            }
        }
        if (!merge_underfull(kept)) return false;
    }
    return package(kept, is_buffer(node) ? 0 : node->height, out);
}

PieceSpan piece_in(const Entry& subtree, std::uint32_t base, std::uint32_t at) {
    if (is_buffer(subtree.ref) || subtree.ref->height == 0) {
        if (is_buffer(subtree.ref)) return {base, base + subtree.length};
        const Piece* piece = pieces_of(subtree.ref);
        const int last = subtree.ref->count - 1;
        for (int i = 0; i < last; base += piece[i].length, ++i)
            if (at < base + piece[i].length) return {base, base + piece[i].length};
        return {base, base + piece[last].length};
    }
    const Entry* child = children(subtree.ref);
    const int last = subtree.ref->count - 1;
    for (int i = 0; i < last; base += child[i].length, ++i)
        if (at < base + child[i].length) return piece_in(child[i], base, at);
    return piece_in(child[last], base, at);
}

void copy_in(const Entry& subtree, std::uint32_t base, std::uint32_t from, std::uint32_t to, unsigned char* out) {
    if (is_buffer(subtree.ref)) {
        std::memcpy(out + (std::max(from, base) - from), bytes(subtree.ref) + subtree.offset + (std::max(from, base) - base),
                    std::min(to, base + subtree.length) - std::max(from, base));
        return;
    }
    const int n = subtree.ref->count;
    for (int i = 0; i < n; ++i) {
        const Entry& entry = entry_at(subtree.ref, i);
        const std::uint32_t end = base + entry.length;
        if (end > from && base < to) copy_in(entry, base, from, to, out);
        if (end >= to) return;
        base = end;
    }
}

// Buffers a release left sparse (below) while other releases were
// still under way: each waits, held here, until the outermost is done, so
// that nothing is copied that the same release frees.
constexpr int PENDING_CAPACITY = 256;
struct Releasing {
    int depth = 0;
    int pending = 0;
    Header* buffers[PENDING_CAPACITY];
};
Releasing releasing;

// A buffer is copied out when less than half of it is covered, or when
// more than a SLACK_SHARE-th of it, and more than a piece, is covered by no
// live piece. The first keeps a copy cheaper than what it frees; the second
// keeps a buffer within a small margin of what its live snapshots hold even
// when they hold most of it, such as a snapshot cut from a deleted one. That
// copy may cost up to SLACK_SHARE times what it frees, and the buffer it
// makes needs as much freed again before it is copied. A piece's worth is
// what an edit may take from the end of a neighbouring buffer (widen, in
// snapshot_data.cpp): that alone never has a buffer copied. used counts
// overlaps again, so what it misses is at least as much.
constexpr std::uint64_t SLACK_BYTES = MIN_PIECE;
constexpr std::uint64_t SLACK_SHARE = 32;

bool sparse(const Buffer* buffer) {
    if (!buffer->first) return false;
    const std::uint64_t size = buffer->size;
    if (buffer->used >= size) return false;
    return buffer->used * 2 < size || size - buffer->used > std::max(SLACK_BYTES, size / SLACK_SHARE);
}

bool by_offset(const Piece* a, const Piece* b) { return a->offset < b->offset; }

// Moves the pieces of a sparse buffer into a new buffer that holds only
// what they cover. Out of memory leaves everything as it was.
void compact(Header* shared) {
    Buffer* buffer = as_buffer(shared);
    std::size_t n = 0;
    for (const Piece* p = buffer->first; p; p = p->next) ++n;
    HeapBlock list_block(heap_alloc(n * sizeof(Piece*)));
    if (!list_block) return;
    auto** list = static_cast<Piece**>(list_block.get());
    n = 0;
    for (Piece* p = buffer->first; p; p = p->next) list[n++] = p;
    std::sort(list, list + n, by_offset);
    // What the pieces cover, in order: the runs are packed end to end.
    std::uint64_t covered = 0;
    std::uint32_t run_end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t start = std::max(list[i]->offset, run_end);
        std::uint32_t end = list[i]->offset + list[i]->length;
        if (end > start) covered += end - start, run_end = end;
    }
    Ref fresh = new_buffer(nullptr, static_cast<std::uint32_t>(covered));
    if (!fresh) return;
    unsigned char* to = bytes(fresh.get());
    std::uint32_t written = 0;  // where the current run starts in fresh
    std::uint32_t run_start = 0;
    run_end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Piece& piece = *list[i];
        std::uint32_t end = piece.offset + piece.length;
        if (i == 0 || piece.offset > run_end) {
            written += run_end - run_start;
            run_start = run_end = piece.offset;
        }
        if (end > run_end) {
            std::memcpy(to + written + (run_end - run_start), bytes(shared) + run_end, end - run_end);
            run_end = end;
        }
        unlink(piece);
        piece.ref = fresh.get();
        piece.offset = written + (piece.offset - run_start);
        link(piece);
        retain(fresh.get());
        release(shared);
    }
}

void release_now(Header* shared);

void settle_pending() {
    while (releasing.pending > 0) {
        Header* buffer = releasing.buffers[--releasing.pending];
        // Still marked while it is copied out, so that it waits no second
        // time, out of memory above all.
        if (buffer->refs > 1 && sparse(as_buffer(buffer))) compact(buffer);
        buffer->count = 0;
        if (--buffer->refs == 0) heap_free(buffer);
    }
}

void release_now(Header* shared) {
    if (--shared->refs) {
        if (!is_buffer(shared) || !sparse(as_buffer(shared))) return;
        // count marks a buffer that waits already. One that finds no room
        // waits for its next release.
        if (shared->count == 0 && releasing.pending < PENDING_CAPACITY) {
            shared->count = 1;
            retain(shared);
            releasing.buffers[releasing.pending++] = shared;
        }
        return;
    }
    if (is_delta(shared)) {
        // The delta held its base as a root.
        Header* base = as_delta(shared)->base;
        free_delta(shared);
        if (is_buffer(base)) as_buffer(base)->used -= as_buffer(base)->size;
        release_now(base);
        return;
    }
    if (shared->height == 0) {
        Piece* piece = pieces_of(shared);
        for (std::uint16_t i = 0; i < shared->count; ++i) unlink(piece[i]);
        for (std::uint16_t i = 0; i < shared->count; ++i) release(piece[i].ref);
    } else if (!is_buffer(shared)) {
        for (std::uint16_t i = 0; i < shared->count; ++i) release(children(shared)[i].ref);
    }
    heap_free(shared);
}

// Bytes under node, or 0 when something under it is out of shape.
std::uint32_t check(const Header* node, bool root, Shape& shape) {
    if (is_buffer(node)) return 0;
    ++shape.nodes;
    int fewest = root ? (node->height ? 2 : 1) : MIN_ENTRIES;
    if (node->count < fewest || node->count > FANOUT) shape.valid = false;
    std::uint32_t total = 0;
    for (std::uint16_t i = 0; i < node->count; ++i) {
        const Entry& entry = entry_at(node, i);
        if (node->height == 0) {
            const Piece& piece = pieces_of(node)[i];
            if (!is_buffer(entry.ref) || entry.length == 0) {
                shape.valid = false;
                continue;
            }
            const Buffer* buffer = as_buffer(entry.ref);
            bool listed = piece.prev ? piece.prev->next == &piece : buffer->first == &piece;
            if (!listed || (piece.next && piece.next->prev != &piece)) shape.valid = false;
            if (std::uint64_t(entry.offset) + entry.length > buffer->size) shape.valid = false;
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
    if (is_delta(root)) {
        // A chain of deltas: each one's depth one more than its base's, each
        // edit inside its base; the shape is that of the checkpoint under it.
        bool chain_valid = true;
        while (is_delta(root)) {
            const Delta* d = as_delta(root);
            const std::uint32_t base_size = size - d->inserted + d->removed;
            if (d->inserted > size || std::uint64_t(d->pos) + d->removed > base_size) chain_valid = false;
            const std::uint16_t base_depth = is_delta(d->base) ? d->base->count : 0;
            if (d->header.count != base_depth + 1) chain_valid = false;
            size = base_size;
            root = d->base;
        }
        Shape shape = shape_of(root, size);
        shape.valid = shape.valid && chain_valid;
        return shape;
    }
    if (is_buffer(root)) return {as_buffer(root)->size == size, 0, 0, 1, size};
    Shape shape{true, root->height + 1, 0, 0, UINT32_MAX};
    if (check(root, true, shape) != size) shape.valid = false;
    return shape;
}

Ref new_buffer(const void* source, std::uint32_t size) {
    if (size > SIZE_MAX - BUFFER_HEADER) return Ref();
    // An empty buffer still holds one zero, so that an empty document reads
    // as an empty text to a host that takes it as one.
    void* block = heap_alloc(BUFFER_HEADER + (size ? size : 1));
    if (!block) return Ref();
    auto* buffer = static_cast<Buffer*>(block);
    buffer->header.refs = 1;
    buffer->header.height = BUFFER;
    buffer->header.count = 0;
    buffer->size = size;
    buffer->first = nullptr;
    buffer->used = 0;
    if (source && size) std::memcpy(bytes(&buffer->header), source, size);
    if (!size) bytes(&buffer->header)[0] = 0;
    return Ref(&buffer->header);
}

static void settle_if_outermost() {
    if (releasing.depth > 0) return;
    ++releasing.depth;
    settle_pending();
    --releasing.depth;
}

void release(Header* shared) {
    ++releasing.depth;
    release_now(shared);
    --releasing.depth;
    settle_if_outermost();
}

void defer_compaction() { ++releasing.depth; }

void end_deferred_compaction() {
    --releasing.depth;
    settle_if_outermost();
}

Ref hold_root(Ref root) {
    if (root && is_buffer(root.get())) as_buffer(root.get())->used += as_buffer(root.get())->size;
    return root;
}

Ref share_root(Header* root) { return hold_root(Ref::share(root)); }

void release_root(Ref root) {
    if (root && is_buffer(root.get())) as_buffer(root.get())->used -= as_buffer(root.get())->size;
}

PieceSpan piece_at(const Entry& root, std::uint32_t at) { return piece_in(root, 0, at); }

void copy_range(const Entry& root, std::uint32_t from, std::uint32_t to, unsigned char* out) {
    if (from < to) copy_in(root, 0, from, to, out);
}

Ref replace(const Entry& root, std::uint32_t from, std::uint32_t to, const Entry& middle) {
    const Replacement one{from, to, middle};
    return replace_each(root, &one, 1);
}

Ref replace_each(const Entry& root, const Replacement* replacements, int n) {
    std::uint32_t removed = 0, added = 0;
    for (int i = 0; i < n; ++i) removed += replacements[i].to - replacements[i].from, added += replacements[i].middle.length;
    // Nothing is compacted while a splice holds entries it copied.
    ++releasing.depth;
    Ref tree;
    {
        Items top;
        if (splice(root, 0, Splice{replacements, n, true}, top) && top.size() > 0 && merge_underfull(top)) {
            if (top.size() == 1) {
                tree = Ref(top[0].ref);
                top.hand_over(1);
            } else {
                // At most two nodes: what one root split into.
                int count = top.size();
                Entry made = make_node(static_cast<std::uint16_t>(top[0].ref->height + 1), top.begin(), count);
                if (made.ref) {
                    top.hand_over(count);
                    tree = Ref(made.ref);
                }
            }
        }
    }
    // A root of one child is that child: the tree is only as deep as its size needs.
    while (tree && tree.get()->height != 0 && tree.get()->count == 1) tree = Ref::share(children(tree.get())[0].ref);
    --releasing.depth;
    settle_if_outermost();
    assert(!tree || shape_of(tree.get(), root.length - removed + added).valid);
    return tree;
}

}  // namespace kiv::pieces
