#include "snapshot_data.h"

#include <algorithm>
#include <cstring>

#include "piece_tree.h"
#include "snapshot_chain.h"

namespace kiv {

using namespace pieces;

namespace {

constexpr std::size_t MAX_SIZE = 0xFFFFFFFFu;
// memcmp finds that two runs differ, not where: a whole piece is one call,
// and only the piece that differs is searched, in chunks, then bytes.
constexpr std::uint32_t CHUNK = 64;

std::uint32_t same_from_start(const unsigned char* a, const unsigned char* b, std::uint32_t n) {
    if (std::memcmp(a, b, n) == 0) return n;
    std::uint32_t done = 0;
    while (n - done >= CHUNK && std::memcmp(a + done, b + done, CHUNK) == 0) done += CHUNK;
    while (done < n && a[done] == b[done]) ++done;
    return done;
}

// Bytes that a and b, which end at a_end and b_end, share at their ends.
std::uint32_t same_from_end(const unsigned char* a_end, const unsigned char* b_end, std::uint32_t n) {
    if (std::memcmp(a_end - n, b_end - n, n) == 0) return n;
    std::uint32_t done = 0;
    while (n - done >= CHUNK && std::memcmp(a_end - done - CHUNK, b_end - done - CHUNK, CHUNK) == 0)
        done += CHUNK;
    while (done < n && a_end[-1 - static_cast<std::ptrdiff_t>(done)] == b_end[-1 - static_cast<std::ptrdiff_t>(done)])
        ++done;
    return done;
}

// Bytes at the start (BACKWARDS: the end) of what for_each hands over,
// piece by piece in that direction, that equal those of block (which points
// at its first byte, or just past its last), up to limit.
template <bool BACKWARDS, class ForEach>
std::uint32_t common_run(ForEach&& for_each, const unsigned char* block, std::uint32_t limit) {
    std::uint32_t done = 0;
    if (limit == 0) return 0;
    for_each([&](const unsigned char* piece, std::uint32_t length) {
        std::uint32_t n = std::min(length, limit - done);
        std::uint32_t same = BACKWARDS ? same_from_end(piece + length, block - done, n)
                                       : same_from_start(piece, block + done, n);
        done += same;
        return same == length && done < limit;
    });
    return done;
}

std::uint32_t common_prefix(const Entry& root, const unsigned char* block, std::uint32_t limit) {
    return common_run<false>([&](auto&& visit) { each_piece(root, visit); }, block, limit);
}

std::uint32_t common_suffix(const Entry& root, const unsigned char* block_end, std::uint32_t limit) {
    return common_run<true>([&](auto&& visit) { each_piece_backwards(root, visit); }, block_end, limit);
}

// The old bytes [from, to) that an edit replaces, grown so that the copied
// middle and every piece left beside it hold at least MIN_PIECE bytes: a
// piece count bounded by size / MIN_PIECE keeps restores a few memcpy calls
// per kilobyte, whatever the history did.
struct Cut {
    std::uint32_t from;
    std::uint32_t to;
};

Cut widen(const Entry& root, Cut cut, std::uint32_t new_size) {
    const std::uint32_t old_size = root.length;
    std::int64_t middle = std::int64_t(cut.to) - cut.from + std::int64_t(new_size) - old_size;
    if (middle < std::int64_t(MIN_PIECE)) {
        auto need = static_cast<std::uint32_t>(std::int64_t(MIN_PIECE) - middle);
        std::uint32_t left = std::min(cut.from, (need + 1) / 2);
        std::uint32_t right = std::min(old_size - cut.to, need - left);
        left = std::min(cut.from, need - right);
        cut.from -= left;
        cut.to += right;
    }
    if (cut.from > 0) {
        PieceSpan before = piece_at(root, cut.from - 1);
        if (cut.from - before.start < MIN_PIECE) cut.from = before.start;
    }
    if (cut.to < old_size) {
        PieceSpan after = piece_at(root, cut.to);
        if (after.end - cut.to < MIN_PIECE) cut.to = after.end;
    }
    return cut;
}


// A walk through a tree's entries in one direction, at any level: it stays
// on a node's entry as long as that entry can be skipped whole, and goes
// down only where the two trees it compares differ. start is how many bytes
// lie before the current entry, counted in the walk's direction.
template <bool BACKWARDS>
class Walk {
public:
    explicit Walk(const Entry& root) : root_(root) {}

    const Entry& entry() const {
        if (depth_ == 0) return root_;
        return entry_at(stack_[depth_ - 1].node, stack_[depth_ - 1].index);
    }
    std::uint32_t start() const { return start_; }
    bool on_piece() const { return is_buffer(entry().ref); }
    std::uint16_t height() const { return entry().ref->height; }

    // Into the current node, to its entry that holds byte at.
    void descend_to(std::uint32_t at) {
        const Header* node = entry().ref;
        stack_[depth_++] = {node, BACKWARDS ? node->count - 1 : 0};
        while (start_ + entry().length <= at) next_here();
    }
    // Past the current entry; false at the end of the tree.
    bool advance() {
        start_ += entry().length;
        while (depth_ > 0) {
            Level& level = stack_[depth_ - 1];
            level.index += BACKWARDS ? -1 : 1;
            if (level.index >= 0 && level.index < level.node->count) return true;
            --depth_;
        }
        return false;
    }

private:
    struct Level {
        const Header* node;
        int index;
    };
    void next_here() {
        start_ += entry().length;
        stack_[depth_ - 1].index += BACKWARDS ? -1 : 1;
    }

    static constexpr int MAX_DEPTH = 32;  // a tree of 4 GiB in 512-byte pieces has 8 levels
    Entry root_;
    Level stack_[MAX_DEPTH];
    int depth_ = 0;
    std::uint32_t start_ = 0;
};

// Where in its buffer the byte at distance skip from the walk's start of
// piece lies.
template <bool BACKWARDS>
std::uint32_t buffer_offset(const Entry& piece, std::uint32_t skip) {
    return BACKWARDS ? piece.offset + piece.length - skip : piece.offset + skip;
}

// Bytes at the start (or end) of a and b that are the same stored bytes, up
// to limit: subtrees and pieces both share are skipped whole, so that the
// walk costs what lies between the shared parts, never the bytes.
template <bool BACKWARDS>
std::uint32_t shared_run(const Entry& a_root, const Entry& b_root, std::uint32_t limit) {
    Walk<BACKWARDS> a(a_root), b(b_root);
    std::uint32_t done = 0;
    while (done < limit) {
        const Entry& ea = a.entry();
        const Entry& eb = b.entry();
        if (a.start() == done && b.start() == done && ea.ref == eb.ref && ea.offset == eb.offset &&
            ea.length == eb.length) {
            done += ea.length;
            if (!a.advance() || !b.advance()) break;
        } else if (!a.on_piece() || !b.on_piece()) {
            if (!a.on_piece() && (b.on_piece() || a.height() >= b.height())) a.descend_to(done);
            else b.descend_to(done);
        } else {
            std::uint32_t skip_a = done - a.start(), skip_b = done - b.start();
            if (ea.ref != eb.ref || buffer_offset<BACKWARDS>(ea, skip_a) != buffer_offset<BACKWARDS>(eb, skip_b))
                break;
            std::uint32_t left_a = ea.length - skip_a, left_b = eb.length - skip_b;
            done += std::min(left_a, left_b);
            if (left_a <= left_b && !a.advance()) break;
            if (left_b <= left_a && !b.advance()) break;
        }
    }
    return std::min(done, limit);
}


// Chains of deltas. A small edit of a snapshot is kept as a delta of it: one
// heap block with the edit and its inserted bytes, however large the
// document. Every CHAIN-th snapshot of a chain is a tree again, its
// checkpoint: the edits of the chain, composed, are made to the checkpoint
// under it, so that no read composes more than CHAIN - 1 of them.
//
// CHAIN: a checkpoint costs a path of the tree for every run of the chain's
// edits that lies apart from the others (consecutive typing is one run), and
// a read composes up to CHAIN - 1 edits before it copies. Typing into 1 MiB
// with the cursor moved every eighth keystroke, 64 held 257 B a keystroke,
// record included, 128 held 240 B and 256 held 226 B (the runs, not the
// edits, cost the checkpoints; the runs of a longer chain share more of the
// path). A checkpoint is dear on msvcrt's heap: some 25 us under Wine,
// about a copy of the document, for its dozen blocks per run, which a
// longer chain spreads over more keystrokes. But a longer composition has
// more runs for each edit to move: typing at byte 100 of 4 KiB among 10000
// other files, a push took 1.25 to 1.5 times what it took with one file at
// 256, the same at 128 and 192. Restores took the same at 64, 128 and 256.
#ifdef KIV_DELTA_CHAIN
constexpr std::uint16_t CHAIN = KIV_DELTA_CHAIN;  // the fuzzer's, short enough that its inputs reach checkpoints
#else
constexpr std::uint16_t CHAIN = 192;
#endif
static_assert(CHAIN <= 256, "a chain's composed runs and sites live on the stack");

// Deltas made one after another share a slab: a block of the heap each
// would cost a call to it, under Wine as dear as the rest of a keystroke's
// push, and its bookkeeping (48 bytes for a keystroke's delta from 64-bit
// msvcrt, where a slab holds one in 32). A slab is freed with its last
// delta; while it is not the one being filled, a delta held by one
// reference only is moved out of a slab that few others still use
// (settle_chain), so that deleted rows do not leave slabs held for a delta
// or two.
struct Slab {
    std::uint32_t live;  // deltas in it
    std::uint32_t used;  // bytes from its start to the first free one
};
constexpr std::size_t SLAB_BYTES = DELTA_SLAB;
constexpr std::size_t round_to_delta(std::size_t n) { return (n + alignof(Delta) - 1) / alignof(Delta) * alignof(Delta); }
constexpr std::size_t SLAB_HEADER = round_to_delta(sizeof(Slab));
// A slab used by this many deltas or fewer gives up the one settle_chain
// looks at.
constexpr std::uint32_t SPARSE_SLAB = 2;
Slab* open_slab = nullptr;  // the one new deltas go to

Slab* slab_of(Delta* d) { return reinterpret_cast<Slab*>(reinterpret_cast<unsigned char*>(d) - d->slab); }

// Room for a delta with n inserted bytes: in the open slab, or in a new one,
// or in a block of its own for one that would leave much of a slab unused.
// Null when the heap has none.
Delta* allocate_delta(std::uint32_t n) {
    const std::size_t size = round_to_delta(DELTA_HEADER + n);
    if (size > SLAB_BYTES / 4) {
        auto* d = static_cast<Delta*>(heap_alloc(size));
        if (d) d->slab = 0;
        return d;
    }
    if (!open_slab || open_slab->used + size > SLAB_BYTES) {
        auto* slab = static_cast<Slab*>(heap_alloc(SLAB_BYTES));
        if (!slab) return nullptr;
        slab->live = 0;
        slab->used = SLAB_HEADER;
        open_slab = slab;
    }
    auto* d = reinterpret_cast<Delta*>(reinterpret_cast<unsigned char*>(open_slab) + open_slab->used);
    d->slab = static_cast<std::uint16_t>(open_slab->used);
    open_slab->used += static_cast<std::uint32_t>(size);
    ++open_slab->live;
    return d;
}

void release_slot(Delta* d) {
    if (!d->slab) return heap_free(d);
    Slab* slab = slab_of(d);
    if (--slab->live) return;
    if (slab == open_slab) open_slab = nullptr;
    heap_free(slab);
}

// Bytes a delta takes where it lies.
std::size_t delta_bytes(const Delta* d) { return round_to_delta(DELTA_HEADER + d->inserted); }

// Whether d, held by one reference only, is better moved to a block of its own.
bool pinning_a_slab(Delta* d) {
    return d->slab && d->header.refs == 1 && slab_of(d) != open_slab && slab_of(d)->live <= SPARSE_SLAB;
}

// A copy of d in a block of its own, d's slot given up; null (d as it was)
// when out of memory.
Delta* moved_out(Delta* d) {
    auto* own = static_cast<Delta*>(heap_alloc(delta_bytes(d)));
    if (!own) return nullptr;
    std::memcpy(own, d, DELTA_HEADER + d->inserted);
    own->slab = 0;
    release_slot(d);
    return own;
}

std::uint16_t depth_of(const Header* root) { return is_delta(root) ? root->count : 0; }

// Whether an edit of the snapshot under root (size bytes) is kept as a delta:
// a small one, on a chain not yet full, that keeps at least a piece's worth
// of the base. A document shorter than that is copied whole, so that its
// restore hands over a block as it stands and a deleted row frees it.
bool delta_fits(const Header* root, std::uint32_t size, std::uint32_t removed, std::uint32_t inserted) {
    return removed <= SMALL_EDIT && inserted <= SMALL_EDIT && size - removed >= MIN_PIECE && depth_of(root) + 1 < CHAIN;
}

// A run of a composed snapshot's bytes: inserted bytes held by a delta, or
// the checkpoint's bytes [offset, offset + length) when literal is null.
struct Segment {
    const unsigned char* literal;
    std::uint32_t offset;
    std::uint32_t length;
};

// s without its first n bytes.
void cut_front(Segment& s, std::uint32_t n) {
    s.length -= n;
    if (s.literal) s.literal += n;
    else s.offset += n;
}

// A snapshot as the runs of bytes its chain's edits leave of its checkpoint.
// An edit adds at most two runs.
struct Composed {
    Entry checkpoint{};
    std::uint32_t size = 0;
    int count = 0;
    Segment seg[2 * CHAIN + 4];
    // The run at index hint starts at byte hint_start: edits near the one
    // before (typing) find their run from there.
    int hint = 0;
    std::uint32_t hint_start = 0;

    // Index of the run that starts at byte at, split there when one runs across it.
    int split_at(std::uint32_t at) {
        int i = 0;
        std::uint32_t start = 0;
        if (at >= hint_start) i = hint, start = hint_start;
        for (; i < count; ++i) {
            if (start == at) return found(i, at);
            const std::uint32_t end = start + seg[i].length;
            if (at < end) {
                std::memmove(seg + i + 2, seg + i + 1, sizeof(Segment) * static_cast<std::size_t>(count - i - 1));
                Segment right = seg[i];
                const std::uint32_t left = at - start;
                seg[i].length = left;
                cut_front(right, left);
                seg[i + 1] = right;
                ++count;
                return found(i + 1, at);
            }
            start = end;
        }
        return found(count, start);
    }
    int found(int i, std::uint32_t start) {
        hint = i;
        hint_start = start;
        return i;
    }
    // Bytes [pos, pos + removed) replaced by the n bytes at inserted, which
    // must outlive this.
    void apply(std::uint32_t pos, std::uint32_t removed, const unsigned char* inserted, std::uint32_t n) {
        const int a = split_at(pos);
        const int b = removed ? split_at(pos + removed) : a;
        const int add = n ? 1 : 0;
        std::memmove(seg + a + add, seg + b, sizeof(Segment) * static_cast<std::size_t>(count - b));
        count += add - (b - a);
        if (add) seg[a] = Segment{inserted, 0, n};
        size = size - removed + n;
        found(a, pos);
    }
    // Copies the bytes [from, to) to out.
    void copy(std::uint32_t from, std::uint32_t to, unsigned char* out) const {
        std::uint32_t start = 0;
        for (int i = 0; i < count && start < to; ++i) {
            const Segment& s = seg[i];
            const std::uint32_t end = start + s.length;
            if (end > from) {
                const std::uint32_t lo = std::max(from, start), hi = std::min(to, end);
                if (s.literal) std::memcpy(out + (lo - from), s.literal + (lo - start), hi - lo);
                else copy_range(checkpoint, s.offset + (lo - start), s.offset + (hi - start), out + (lo - from));
            }
            start = end;
        }
    }
};

// The snapshot under root (size bytes) as runs of its checkpoint's bytes; a
// tree is its own checkpoint.
// The composition of the delta composed or made last. Typing makes each
// snapshot a delta of the one before, and kiv_push compares the next block
// with that one: its chain is walked once, not at every push, for a chain's
// deltas lie all over the heap, each a trip to memory. A delta is forgotten
// here as it is freed (free_delta).
//
// Its runs lie on either side of a gap at the last edit: seg[0, front)
// before it and seg[RUNS - back, RUNS) after it. Typing edits next to the
// edit before, and at the gap an edit moves a run or two; in one array each
// edit would move every run after it, half the composition on average.
struct LastComposed {
    static constexpr int RUNS = 2 * CHAIN + 4;
    const Header* root = nullptr;
    Entry checkpoint{};
    std::uint32_t size = 0;
    int front = 0, back = 0;
    std::uint32_t gap_at = 0;  // the byte the first run after the gap starts at
    Segment seg[RUNS];

    Segment& after_gap() { return seg[RUNS - back]; }

    void start(const Header* from, std::uint32_t bytes) {
        checkpoint = Entry{const_cast<Header*>(from), 0, bytes};
        size = bytes;
        front = back = 0;
        gap_at = 0;
        if (bytes) seg[RUNS - ++back] = Segment{nullptr, 0, bytes};
    }
    void take(const Composed& c) {
        checkpoint = c.checkpoint;
        size = c.size;
        front = c.hint;
        back = c.count - c.hint;
        gap_at = c.hint_start;
        std::memcpy(seg, c.seg, sizeof(Segment) * static_cast<std::size_t>(front));
        std::memcpy(seg + RUNS - back, c.seg + front, sizeof(Segment) * static_cast<std::size_t>(back));
    }
    void copy_to(Composed& c) const {
        c.checkpoint = checkpoint;
        c.size = size;
        c.count = front + back;
        c.hint = front;
        c.hint_start = gap_at;
        std::memcpy(c.seg, seg, sizeof(Segment) * static_cast<std::size_t>(front));
        std::memcpy(c.seg + front, seg + RUNS - back, sizeof(Segment) * static_cast<std::size_t>(back));
    }
    // Moves the gap to byte at, splitting the run that spans it.
    void move_gap(std::uint32_t at) {
        int k = 0;
        while (k < front && gap_at > at) gap_at -= seg[front - ++k].length;
        if (k) {
            std::memmove(seg + RUNS - back - k, seg + front - k, sizeof(Segment) * static_cast<std::size_t>(k));
            front -= k;
            back += k;
        }
        k = 0;
        while (k < back && gap_at + seg[RUNS - back + k].length <= at) gap_at += seg[RUNS - back + k++].length;
        if (k) {
            std::memmove(seg + front, seg + RUNS - back, sizeof(Segment) * static_cast<std::size_t>(k));
            front += k;
            back -= k;
        }
        if (gap_at < at && back) {
            Segment& right = after_gap();
            const std::uint32_t left = at - gap_at;
            seg[front++] = Segment{right.literal, right.offset, left};
            cut_front(right, left);
            gap_at = at;
        }
    }
    // As Composed::apply, the same runs.
    void apply(std::uint32_t pos, std::uint32_t removed, const unsigned char* inserted, std::uint32_t n) {
        move_gap(pos);
        for (std::uint32_t left = removed; left && back;) {
            Segment& s = after_gap();
            if (s.length <= left) {
                left -= s.length;
                --back;
            } else {
                cut_front(s, left);
                left = 0;
            }
        }
        if (n) {
            seg[front++] = Segment{inserted, 0, n};
            gap_at += n;
        }
        size = size - removed + n;
    }
};
LastComposed last_composed;

// The checkpoint the last edit of a chained snapshot made (made null: none
// since it was taken or forgotten).
CheckpointEdit made_checkpoint{};

// made, the tree an edit of the chained snapshot at from made, noted as
// that edit for take_made_checkpoint.
SnapshotData noting_checkpoint(SnapshotData made, const Header* from, std::uint32_t pos, std::uint32_t removed,
                               std::uint32_t inserted) {
    if (made) made_checkpoint = CheckpointEdit{made.tree(), from, pos, removed, inserted};
    return made;
}

// c as the tree (or buffer) under root alone, size bytes, in one run.
void start_composed(const Header* root, std::uint32_t size, Composed& c) {
    c.checkpoint = Entry{const_cast<Header*>(root), 0, size};
    c.size = size;
    c.count = 0;
    c.hint = 0;
    c.hint_start = 0;
    if (size) c.seg[c.count++] = Segment{nullptr, 0, size};
}

void compose(const Header* root, std::uint32_t size, Composed& c) {
    if (is_delta(root) && root == last_composed.root) return last_composed.copy_to(c);
    const Header* const top = root;
    const Delta* chain[CHAIN];
    int n = 0;
    while (is_delta(root) && n < CHAIN) {
        const Delta* d = as_delta(root);
        chain[n++] = d;
        size = size - d->inserted + d->removed;
        root = d->base;
    }
    start_composed(root, size, c);
    for (int i = n - 1; i >= 0; --i) c.apply(chain[i]->pos, chain[i]->removed, inserted_bytes(chain[i]), chain[i]->inserted);
    if (n) {
        last_composed.root = top;
        last_composed.take(c);
    }
}

// Asks early for what a walk through node reads after entry i, going by
// step, as each_piece does.
void prefetch_after(const Header* node, int i, int step) {
    const int next = i + (node->height == 0 ? step * PREFETCH_AHEAD : step);
    if (next < 0 || next >= node->count) return;
    if (node->height == 0) prefetch(entry_at(node, next));
    else __builtin_prefetch(entry_at(node, next).ref);
}

// Calls visit(bytes, length) for the stored pieces of the tree under entry
// (whose first byte is byte base) that hold bytes [from, to), in order or
// from the last, until it returns false.
template <class Visit>
bool visit_tree(const Entry& entry, std::uint32_t base, std::uint32_t from, std::uint32_t to, Visit& visit) {
    if (is_buffer(entry.ref)) {
        const std::uint32_t start = std::max(base, from), end = std::min(base + entry.length, to);
        return visit(bytes(entry.ref) + entry.offset + (start - base), end - start);
    }
    for (int i = 0; i < entry.ref->count && base < to; ++i) {
        const Entry& child = entry_at(entry.ref, i);
        prefetch_after(entry.ref, i, 1);
        if (base + child.length > from && !visit_tree(child, base, from, to, visit)) return false;
        base += child.length;
    }
    return true;
}

template <class Visit>
bool visit_tree_backwards(const Entry& entry, std::uint32_t base, std::uint32_t from, std::uint32_t to, Visit& visit) {
    if (is_buffer(entry.ref)) {
        const std::uint32_t start = std::max(base, from), end = std::min(base + entry.length, to);
        return visit(bytes(entry.ref) + entry.offset + (start - base), end - start);
    }
    std::uint32_t end = base + entry.length;
    for (int i = entry.ref->count - 1; i >= 0 && end > from; --i) {
        const Entry& child = entry_at(entry.ref, i);
        const std::uint32_t child_start = end - child.length;
        prefetch_after(entry.ref, i, -1);
        if (child_start < to && !visit_tree_backwards(child, child_start, from, to, visit)) return false;
        end = child_start;
    }
    return true;
}

// The same for a composed snapshot's bytes [from, to).
template <class Visit>
bool visit_composed(const Composed& c, std::uint32_t from, std::uint32_t to, Visit& visit) {
    std::uint32_t start = 0;
    for (int i = 0; i < c.count && start < to; ++i) {
        const Segment& s = c.seg[i];
        const std::uint32_t end = start + s.length;
        if (end > from) {
            const std::uint32_t lo = std::max(from, start), hi = std::min(to, end);
            if (s.literal) {
                if (!visit(s.literal + (lo - start), hi - lo)) return false;
            } else if (!visit_tree(c.checkpoint, 0, s.offset + (lo - start), s.offset + (hi - start), visit)) {
                return false;
            }
        }
        start = end;
    }
    return true;
}

template <class Visit>
bool visit_composed_backwards(const Composed& c, Visit& visit) {
    for (int i = c.count - 1; i >= 0; --i) {
        const Segment& s = c.seg[i];
        if (s.literal) {
            if (!visit(s.literal, s.length)) return false;
        } else if (!visit_tree_backwards(c.checkpoint, 0, s.offset, s.offset + s.length, visit)) {
            return false;
        }
    }
    return true;
}

std::uint32_t common_prefix(const Composed& c, const unsigned char* block, std::uint32_t limit) {
    return common_run<false>([&](auto&& visit) { visit_composed(c, 0, c.size, visit); }, block, limit);
}

std::uint32_t common_suffix(const Composed& c, const unsigned char* block_end, std::uint32_t limit) {
    return common_run<true>([&](auto&& visit) { visit_composed_backwards(c, visit); }, block_end, limit);
}

}  // namespace

namespace {
struct Site;
}

// What SnapshotData's members share of the chains.
struct SnapshotStore {
    static SnapshotData delta_of(const SnapshotData& base, std::uint32_t pos, std::uint32_t removed,
                                 const void* inserted, std::uint32_t n);
    static SnapshotData tree_edit_at(const SnapshotData& previous, std::uint32_t pos, std::uint32_t removed,
                                     const void* inserted, std::uint32_t inserted_size);
    static SnapshotData rebuilt(const Composed& c);
    static SnapshotData edit_sites(const SnapshotData& previous, const Composed& c, const Site* sites, int n);
    static SnapshotData edit_sites_one_by_one(const SnapshotData& previous, const Composed& c, const Site* sites,
                                              int n);
    // previous with [pos, pos + removed) replaced by the n bytes at
    // inserted: a delta when it is small and the chain short enough, else a
    // tree (composed from previous's chain when it has one).
    static SnapshotData edit(const SnapshotData& previous, std::uint32_t pos, std::uint32_t removed,
                             const void* inserted, std::uint32_t n) {
        if (delta_fits(previous.root_, previous.size_, removed, n))
            return delta_of(previous, pos, removed, inserted, n);
        if (!is_delta(previous.root_)) return tree_edit_at(previous, pos, removed, inserted, n);
        return checkpoint(previous, pos, removed, inserted, n);
    }
    // The edit of a chained snapshot as a tree. Apart from edit, whose every
    // call would otherwise probe the stack for a composition it seldom makes.
    [[gnu::noinline]] static SnapshotData checkpoint(const SnapshotData& previous, std::uint32_t pos,
                                                     std::uint32_t removed, const void* inserted, std::uint32_t n) {
        Composed c;
        compose(previous.root_, previous.size_, c);
        c.apply(pos, removed, static_cast<const unsigned char*>(inserted), n);
        return noting_checkpoint(rebuilt(c), previous.root_, pos, removed, n);
    }
    static const Header* root(const SnapshotData& data) { return data.root_; }
    static bool settle_chain(SnapshotData& data, const SnapshotData* below);
    static void unpin(SnapshotData& data, Delta* const* path, int n);
    static bool detach(SnapshotData& data, const Composed& c);
    enum class Detached { no, yes, out_of_memory };
    [[gnu::noinline]] static Detached detach_if_dearer(SnapshotData& data, bool unreachable, std::size_t kept);
};

SnapshotData SnapshotStore::delta_of(const SnapshotData& base, std::uint32_t pos, std::uint32_t removed,
                                     const void* inserted, std::uint32_t n) {
    Delta* d = allocate_delta(n);
    if (!d) return {};
    d->header.refs = 1;
    d->header.height = DELTA;
    d->header.count = static_cast<std::uint16_t>(depth_of(base.root_) + 1);
    d->base = share_root(base.root_).release_ownership();
    d->pos = pos;
    d->removed = static_cast<std::uint8_t>(removed);
    d->inserted = static_cast<std::uint8_t>(n);
    if (n) std::memcpy(reinterpret_cast<unsigned char*>(d) + DELTA_HEADER, inserted, n);
    // The next push compares with this one.
    if (!is_delta(base.root_) || last_composed.root == base.root_) {
        if (!is_delta(base.root_)) last_composed.start(base.root_, base.size_);
        last_composed.apply(pos, removed, inserted_bytes(d), n);
        last_composed.root = &d->header;
    }
    return SnapshotData(&d->header, base.size_ - removed + n);
}

namespace {

// A run of c's edits that lies apart from the others: one edit of its checkpoint.
struct Site {
    std::uint32_t from, to;  // the checkpoint's bytes it replaces
    int first, last;         // its runs: inserted bytes, and the checkpoint's between them
    std::uint32_t size;      // how many bytes those are
};
struct Sites {
    Site at[2 * CHAIN + 4];
    int count = 0;
    std::uint32_t widest = 0;  // the most bytes of a site in several runs
};

void find_sites(const Composed& c, Sites& out) {
    bool open = false;
    Site site{};
    std::uint32_t done = 0;  // checkpoint bytes passed
    auto start_site = [&](int at) {
        if (!open) site = Site{done, done, at, at, 0}, open = true;
    };
    auto end_site = [&](std::uint32_t to) {
        if (!open) return;
        site.to = to;
        if (site.last - site.first > 1) out.widest = std::max(out.widest, site.size);
        out.at[out.count++] = site;
        open = false;
    };
    for (int i = 0; i < c.count; ++i) {
        const Segment& s = c.seg[i];
        if (s.literal) {
            start_site(i);
            site.last = i + 1;
            site.size += s.length;
            continue;
        }
        if (s.offset > done) start_site(i);
        end_site(s.offset);
        done = s.offset + s.length;
    }
    if (done < c.checkpoint.length) start_site(c.count);
    end_site(c.checkpoint.length);
    // Runs less than two pieces apart are one edit, with the checkpoint's
    // bytes between them: apart, the edit of the first would take in part of
    // the piece the second just made, copying it again and leaving that
    // piece's buffer partly unused.
    int merged = 0;
    for (int k = 0; k < out.count; ++k) {
        if (merged == 0 || out.at[k].from - out.at[merged - 1].to >= 2 * MIN_PIECE) {
            out.at[merged++] = out.at[k];
            continue;
        }
        Site& into = out.at[merged - 1];
        into.size += out.at[k].from - into.to + out.at[k].size;
        into.to = out.at[k].to;
        into.last = out.at[k].last;
        out.widest = std::max(out.widest, into.size);
    }
    out.count = merged;
}

// About what the tree of c costs beyond its checkpoint: for each site a
// middle of at least a piece and a path of full nodes.
std::size_t tree_cost(const Composed& c) {
    Sites sites;
    find_sites(c, sites);
    const Header* checkpoint = c.checkpoint.ref;
    const std::size_t levels = is_buffer(checkpoint) ? 1 : checkpoint->height + 1u;
    return static_cast<std::size_t>(sites.count) * (MIN_PIECE + levels * FANOUT * sizeof(Piece));
}

}  // namespace

bool SnapshotStore::settle_chain(SnapshotData& data, const SnapshotData* below) {
    Header* const top = data.root_;
    const Header* const stop = below ? below->root_ : nullptr;
    if (!top || !is_delta(top) || top == stop) return true;
    Delta* path[CHAIN];
    int n = 0;
    std::size_t kept = 0;  // bytes of the deltas between data and below
    Header* at = top;
    while (is_delta(at) && at != stop && n < CHAIN) {
        Delta* d = as_delta(at);
        if (n > 0) kept += delta_bytes(d);
        path[n++] = d;
        at = d->base;
    }
    // A checkpoint no row holds goes whatever the tree costs; deltas of
    // deleted rows once they hold more than it would.
    if (at != stop || kept > DETACH_ABOVE) {
        const Detached detached = detach_if_dearer(data, at != stop, kept);
        if (detached != Detached::no) return detached == Detached::yes;
    }
    std::uint16_t depth = depth_of(at);
    for (int i = n - 1; i >= 0; --i) path[i]->header.count = ++depth;
    unpin(data, path, n);
    return true;
}

// Whether data's chain went for a tree of its bytes: when unreachable, or
// when the deltas kept bytes more than that tree would cost. Apart from
// settle_chain, which every push calls, for the composition's stack.
SnapshotStore::Detached SnapshotStore::detach_if_dearer(SnapshotData& data, bool unreachable, std::size_t kept) {
    Composed c;
    compose(data.root_, data.size_, c);
    if (!unreachable && kept <= tree_cost(c)) return Detached::no;
    return detach(data, c) ? Detached::yes : Detached::out_of_memory;
}

// Moves the deltas of path (data's chain, n long) that alone hold on to a
// slab others have left into blocks of their own.
void SnapshotStore::unpin(SnapshotData& data, Delta* const* path, int n) {
    Delta* above = nullptr;  // what holds path[i]; data for the first
    for (int i = 0; i < n; ++i) {
        Delta* d = path[i];
        if (pinning_a_slab(d)) {
            Delta* own = moved_out(d);
            if (!own) return;  // it stays where it is, the same bytes
            // A composition made before may read the bytes it held.
            last_composed.root = nullptr;
            if (above) above->base = &own->header;
            else data.root_ = &own->header;
            d = own;
        }
        above = d;
    }
}

// The delta at data's root (composed as c) becomes an empty edit of a tree
// of its bytes, in place, so that whatever stands on it keeps standing on
// the same bytes.
bool SnapshotStore::detach(SnapshotData& data, const Composed& c) {
    Delta* d = as_delta(data.root_);
    SnapshotData tree = rebuilt(c);
    if (tree.empty()) return false;
    // Compositions made before name the chain's old checkpoint.
    last_composed.root = nullptr;
    Header* old = std::exchange(d->base, std::exchange(tree.root_, nullptr));
    d->pos = 0;
    d->removed = 0;
    d->inserted = 0;
    d->header.count = 1;
    release_root(Ref(old));
    return true;
}

bool settle_chain(SnapshotData& data, const SnapshotData* below) { return SnapshotStore::settle_chain(data, below); }

DeferCompaction::DeferCompaction() { pieces::defer_compaction(); }
DeferCompaction::~DeferCompaction() { pieces::end_deferred_compaction(); }

void pieces::free_delta(Header* delta) {
    if (last_composed.root == delta) last_composed.root = nullptr;
    release_slot(as_delta(delta));
}

// The bytes a site of c puts in the checkpoint's place, copied to out.
void copy_site(const Composed& c, const Site& site, unsigned char* out) {
    for (int i = site.first; i < site.last; ++i) {
        const Segment& run = c.seg[i];
        if (run.literal) std::memcpy(out, run.literal, run.length);
        else copy_range(c.checkpoint, run.offset, run.offset + run.length, out);
        out += run.length;
    }
}

// The tree of c's bytes: its sites are edits of the checkpoint, made
// MAX_REPLACEMENTS at a time from the last to the first, so that the
// earlier ones' positions still hold and a path is copied once for each
// batch rather than once for each site.
SnapshotData SnapshotStore::rebuilt(const Composed& c) {
    Sites found;
    find_sites(c, found);
    DeferCompaction until_built;
    SnapshotData tree(share_root(c.checkpoint.ref).release_ownership(), c.checkpoint.length);
    for (int end = found.count; end > 0; end -= MAX_REPLACEMENTS) {
        const int first = std::max(0, end - MAX_REPLACEMENTS);
        SnapshotData next = edit_sites(tree, c, found.at + first, end - first);
        if (next.empty()) return {};
        tree = std::move(next);
    }
    return tree;
}

// previous (c's checkpoint with c's later sites made) with the n sites
// made, in one replace_each: each site's cut widened as tree_edit_at
// widens it, and cuts that would leave less than a piece between them
// made one, with the bytes between in its middle.
SnapshotData SnapshotStore::edit_sites(const SnapshotData& previous, const Composed& c, const Site* sites, int n) {
    const std::uint32_t old_size = previous.size_;
    const Entry root{previous.root_, 0, old_size};
    struct Group {
        std::uint32_t from, to;
        int first, last;  // its sites
        std::uint32_t size = 0;
    };
    Group groups[MAX_REPLACEMENTS];
    int count = 0;
    for (int k = 0; k < n; ++k) {
        const Site& site = sites[k];
        const Cut cut = widen(root, Cut{site.from, site.to}, old_size - (site.to - site.from) + site.size);
        if (count > 0 && cut.from < groups[count - 1].to + MIN_PIECE) {
            Group& into = groups[count - 1];
            into.from = std::min(into.from, cut.from);
            into.to = std::max(into.to, cut.to);
            into.last = k + 1;
        } else {
            groups[count++] = Group{cut.from, cut.to, k, k + 1};
        }
    }
    std::uint32_t new_size = old_size;
    for (int g = 0; g < count; ++g) {
        Group& group = groups[g];
        // A cut widened back past the group before it: the sites one at a time.
        if (g > 0 && group.from < groups[g - 1].to) return edit_sites_one_by_one(previous, c, sites, n);
        group.size = group.to - group.from;
        for (int k = group.first; k < group.last; ++k) group.size += sites[k].size - (sites[k].to - sites[k].from);
        new_size = new_size - (group.to - group.from) + group.size;
    }

    Ref buffers[MAX_REPLACEMENTS];
    Replacement replacements[MAX_REPLACEMENTS];
    for (int g = 0; g < count; ++g) {
        const Group& group = groups[g];
        buffers[g] = new_buffer(nullptr, group.size);
        if (!buffers[g]) return {};
        unsigned char* out = bytes(buffers[g].get());
        std::uint32_t at = group.from;
        for (int k = group.first; k < group.last; ++k) {
            copy_range(root, at, sites[k].from, out);
            out += sites[k].from - at;
            copy_site(c, sites[k], out);
            out += sites[k].size;
            at = sites[k].to;
        }
        copy_range(root, at, group.to, out);
        replacements[g] = Replacement{group.from, group.to, Entry{buffers[g].get(), 0, group.size}};
    }
    if (count == 1 && groups[0].from == 0 && groups[0].to == old_size)
        return SnapshotData(hold_root(std::move(buffers[0])).release_ownership(), new_size);
    Ref tree = replace_each(root, replacements, count);
    if (!tree) return {};
    return SnapshotData(hold_root(std::move(tree)).release_ownership(), new_size);
}

SnapshotData SnapshotStore::edit_sites_one_by_one(const SnapshotData& previous, const Composed& c, const Site* sites,
                                                  int n) {
    SnapshotData tree = previous.share();
    for (int k = n - 1; k >= 0; --k) {
        const Site& at = sites[k];
        HeapBlock middle(heap_alloc(at.size ? at.size : 1));
        if (!middle) return {};
        copy_site(c, at, static_cast<unsigned char*>(middle.get()));
        SnapshotData next = tree_edit_at(tree, at.from, at.to - at.from, middle.get(), at.size);
        if (next.empty()) return {};
        tree = std::move(next);
    }
    return tree;
}

SnapshotData::SnapshotData(SnapshotData&& other) noexcept : root_(other.root_), size_(other.size_) {
    other.root_ = nullptr;
    other.size_ = 0;
}

void SnapshotData::drop() {
    if (root_) release_root(Ref(root_));
    root_ = nullptr;
    size_ = 0;
}

SnapshotData& SnapshotData::operator=(SnapshotData&& other) noexcept {
    if (this != &other) {
        drop();
        root_ = other.root_;
        size_ = other.size_;
        other.root_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

SnapshotData::~SnapshotData() { drop(); }

SnapshotData SnapshotData::share() const {
    if (!root_) return {};
    return SnapshotData(share_root(root_).release_ownership(), size_);
}

SnapshotData SnapshotData::copy_of(const void* block, std::size_t size) {
    if (size > MAX_SIZE || (size && !block)) return {};
    auto length = static_cast<std::uint32_t>(size);
    Ref buffer = new_buffer(block, length);
    if (!buffer) return {};
    return SnapshotData(hold_root(std::move(buffer)).release_ownership(), length);
}

SnapshotData SnapshotData::edit_of(const SnapshotData& previous, const void* block, std::size_t size) {
    if (previous.empty() || size == 0) return copy_of(block, size);
    if (size > MAX_SIZE) return {};
    const auto* bytes_in = static_cast<const unsigned char*>(block);
    const auto new_size = static_cast<std::uint32_t>(size);
    const Entry root{previous.root_, 0, previous.size_};
    const bool chained = is_delta(previous.root_);
    Composed c;
    if (chained) compose(previous.root_, previous.size_, c);

    const std::uint32_t shorter = std::min(previous.size_, new_size);
    const std::uint32_t prefix = chained ? common_prefix(c, bytes_in, shorter) : common_prefix(root, bytes_in, shorter);
    if (prefix == previous.size_ && prefix == new_size) return previous.share();
    const std::uint32_t suffix = chained ? common_suffix(c, bytes_in + new_size, shorter - prefix)
                                         : common_suffix(root, bytes_in + new_size, shorter - prefix);
    const std::uint32_t removed = previous.size_ - prefix - suffix;
    const std::uint32_t inserted = new_size - prefix - suffix;
    // Every piece holds at least MIN_PIECE bytes, so shorter ends would be
    // absorbed whole: the block is unrelated, and one copy is all it costs.
    if (prefix < MIN_PIECE && suffix < MIN_PIECE) return copy_of(block, size);
    if (delta_fits(previous.root_, previous.size_, removed, inserted))
        return SnapshotStore::delta_of(previous, prefix, removed, bytes_in + prefix, inserted);
    if (chained) {
        c.apply(prefix, removed, bytes_in + prefix, inserted);
        return noting_checkpoint(SnapshotStore::rebuilt(c), previous.root_, prefix, removed, inserted);
    }
    const Cut cut = widen(root, Cut{prefix, previous.size_ - suffix}, new_size);
    if (cut.from == 0 && cut.to == previous.size_) return copy_of(block, size);

    const std::uint32_t middle_size = cut.to - cut.from + new_size - previous.size_;
    Ref buffer = new_buffer(bytes_in + cut.from, middle_size);
    if (!buffer) return {};
    Ref tree = replace(root, cut.from, cut.to, Entry{buffer.get(), 0, middle_size});
    if (!tree) return {};
    return SnapshotData(hold_root(std::move(tree)).release_ownership(), new_size);
}

SnapshotData SnapshotData::edit_at(const SnapshotData& previous, std::uint32_t pos, std::uint32_t removed,
                                   const void* inserted, std::uint32_t inserted_size) {
    if (previous.empty() || pos > previous.size_ || removed > previous.size_ - pos) return {};
    const std::uint32_t kept = previous.size_ - removed;
    if (inserted_size > MAX_SIZE - kept || (inserted_size && !inserted)) return {};
    if (removed == 0 && inserted_size == 0) return previous.share();
    return SnapshotStore::edit(previous, pos, removed, inserted, inserted_size);
}

SnapshotData SnapshotStore::tree_edit_at(const SnapshotData& previous, std::uint32_t pos, std::uint32_t removed,
                                         const void* inserted, std::uint32_t inserted_size) {
    const std::uint32_t new_size = previous.size_ - removed + inserted_size;
    const Entry root{previous.root_, 0, previous.size_};
    const Cut cut = widen(root, Cut{pos, pos + removed}, new_size);

    // The middle: the old bytes the cut took in on either side, with the
    // inserted ones between them.
    const std::uint32_t middle_size = cut.to - cut.from + new_size - previous.size_;
    Ref buffer = new_buffer(nullptr, middle_size);
    if (!buffer) return {};
    unsigned char* at = bytes(buffer.get());
    copy_range(root, cut.from, pos, at);
    at += pos - cut.from;
    if (inserted_size) std::memcpy(at, inserted, inserted_size);
    copy_range(root, pos + removed, cut.to, at + inserted_size);
    if (cut.from == 0 && cut.to == previous.size_)
        return SnapshotData(hold_root(std::move(buffer)).release_ownership(), new_size);
    Ref tree = replace(root, cut.from, cut.to, Entry{buffer.get(), 0, middle_size});
    if (!tree) return {};
    return SnapshotData(hold_root(std::move(tree)).release_ownership(), new_size);
}

const void* SnapshotData::get() const {
    if (!root_ || is_delta(root_)) return nullptr;
    if (is_buffer(root_)) return bytes(root_);
    if (root_->height == 0 && root_->count == 1) {
        const Piece& piece = pieces_of(root_)[0];
        return bytes(piece.ref) + piece.offset;
    }
    return nullptr;
}

ContiguousBytes SnapshotData::contiguous() const {
    ContiguousBytes out;
    if (!root_) return out;
    if (const void* one_piece = get()) {
        out.data = one_piece;
        return out;
    }
    out.owned.reset(heap_alloc(size_ ? size_ : 1));
    auto* at = static_cast<unsigned char*>(out.owned.get());
    if (!at) return out;
    if (is_delta(root_)) {
        Composed c;
        compose(root_, size_, c);
        c.copy(0, size_, at);
    } else {
        each_piece(Entry{root_, 0, size_}, [&](const unsigned char* piece, std::uint32_t length) {
            std::memcpy(at, piece, length);
            at += length;
            return true;
        });
    }
    out.data = out.owned.get();
    return out;
}

namespace {

// A composed snapshot's bytes from one end: the inserted bytes of its
// deltas, and its checkpoint's entries, at any level, within the runs of
// the checkpoint it keeps. Those runs keep the checkpoint's order, so one
// walk of its tree serves them all. Positions count from the reader's end.
template <bool BACKWARDS>
class Reader {
public:
    // Bytes from a position to the end of what holds it; at is the first of
    // them, or (backwards) just past the last.
    struct Run {
        const unsigned char* at;
        std::uint32_t length;
    };

    explicit Reader(const Composed& c) : c_(c), walk_(c.checkpoint) { enter(BACKWARDS ? c.count - 1 : 0); }

    // Onto what holds byte at; false past the end.
    bool settle(std::uint32_t at) {
        while (seg_ >= 0 && seg_ < c_.count) {
            const Segment& s = c_.seg[seg_];
            if (at >= seg_start_ + s.length) {
                seg_start_ += s.length;
                enter(seg_ + (BACKWARDS ? -1 : 1));
            } else if (!s.literal && walk_.start() + walk_.entry().length <= tree_at(at)) {
                walk_.advance();
            } else {
                return true;
            }
        }
        return false;
    }
    bool on_node() const { return !c_.seg[seg_].literal && !walk_.on_piece(); }
    std::uint16_t height() const { return walk_.height(); }
    const Entry& entry() const { return walk_.entry(); }
    // Whether the current entry starts at byte at and lies whole in the run.
    bool whole_at(std::uint32_t at) const {
        return !c_.seg[seg_].literal && walk_.start() == tree_at(at) &&
               walk_.start() + walk_.entry().length <= tree_begin_ + c_.seg[seg_].length;
    }
    void descend(std::uint32_t at) { walk_.descend_to(tree_at(at)); }
    // The run from byte at on (on a piece or inserted bytes).
    Run run(std::uint32_t at) const {
        const Segment& s = c_.seg[seg_];
        const std::uint32_t into = at - seg_start_;
        if (s.literal) return {BACKWARDS ? s.literal + s.length - into : s.literal + into, s.length - into};
        const Entry& e = walk_.entry();
        const std::uint32_t t = tree_at(at), skip = t - walk_.start();
        const std::uint32_t end = std::min(walk_.start() + e.length, tree_begin_ + s.length);
        const unsigned char* piece = bytes(e.ref) + e.offset;
        return {BACKWARDS ? piece + e.length - skip : piece + skip, end - t};
    }

private:
    void enter(int seg) {
        seg_ = seg;
        if (seg < 0 || seg >= c_.count || c_.seg[seg].literal) return;
        const Segment& s = c_.seg[seg];
        tree_begin_ = BACKWARDS ? c_.checkpoint.length - s.offset - s.length : s.offset;
    }
    std::uint32_t tree_at(std::uint32_t at) const { return tree_begin_ + (at - seg_start_); }

    const Composed& c_;
    Walk<BACKWARDS> walk_;
    int seg_ = 0;
    std::uint32_t seg_start_ = 0;   // bytes before the current run
    std::uint32_t tree_begin_ = 0;  // where a run of the checkpoint starts in it
};

bool same_entry(const Entry& a, const Entry& b) {
    return a.ref == b.ref && a.offset == b.offset && a.length == b.length;
}

// Bytes at the start (or end) of a and b that are the same, up to limit:
// what both hold at the same place is passed a subtree at a time, and only
// where their stored runs part are bytes compared (a checkpoint copies the
// bytes its chain's deltas held).
template <bool BACKWARDS>
std::uint32_t same_run(const Composed& ca, const Composed& cb, std::uint32_t limit) {
    Reader<BACKWARDS> a(ca), b(cb);
    std::uint32_t done = 0;
    while (done < limit && a.settle(done) && b.settle(done)) {
        if (a.whole_at(done) && b.whole_at(done) && same_entry(a.entry(), b.entry())) {
            done += a.entry().length;
        } else if (a.on_node() || b.on_node()) {
            if (a.on_node() && (!b.on_node() || a.height() >= b.height())) a.descend(done);
            else b.descend(done);
        } else {
            const auto x = a.run(done), y = b.run(done);
            const std::uint32_t n = std::min(std::min(x.length, y.length), limit - done);
            const std::uint32_t same = x.at == y.at ? n
                                       : BACKWARDS  ? same_from_end(x.at, y.at, n)
                                                    : same_from_start(x.at, y.at, n);
            done += same;
            if (same < n) break;
        }
    }
    return std::min(done, limit);
}

// The bytes at the start and at the end of a and b, either of them a delta,
// that are the same: from the edit itself when one is a delta of the other,
// from the runs when both stand on one checkpoint, else by reading both
// (same_run). target, when given, gets b composed.
void ends_of(const SnapshotData& a, const SnapshotData& b, std::uint32_t& prefix, std::uint32_t& suffix,
             Composed* target) {
    const Header* ra = SnapshotStore::root(a);
    const Header* rb = SnapshotStore::root(b);
    const auto a_size = static_cast<std::uint32_t>(a.size()), b_size = static_cast<std::uint32_t>(b.size());
    const std::uint32_t shorter = std::min(a_size, b_size);
    if (is_delta(rb) && as_delta(rb)->base == ra) {
        prefix = as_delta(rb)->pos;
        suffix = a_size - prefix - as_delta(rb)->removed;
        if (target) compose(rb, b_size, *target);
        return;
    }
    if (is_delta(ra) && as_delta(ra)->base == rb) {
        prefix = as_delta(ra)->pos;
        suffix = b_size - prefix - as_delta(ra)->removed;
        if (target) compose(rb, b_size, *target);
        return;
    }
    Composed own;
    Composed& cb = target ? *target : own;
    Composed ca;
    compose(ra, a_size, ca);
    compose(rb, b_size, cb);
    if (ca.checkpoint.ref == cb.checkpoint.ref) {
        std::uint32_t done = 0;
        for (int i = 0, j = 0; i < ca.count && j < cb.count; ++i, ++j) {
            const Segment &x = ca.seg[i], &y = cb.seg[j];
            if (x.literal ? x.literal != y.literal : (y.literal || x.offset != y.offset)) break;
            done += std::min(x.length, y.length);
            if (x.length != y.length) break;
        }
        prefix = std::min(done, shorter);
        done = 0;
        for (int i = ca.count - 1, j = cb.count - 1; i >= 0 && j >= 0; --i, --j) {
            const Segment &x = ca.seg[i], &y = cb.seg[j];
            if (x.literal ? !y.literal || x.literal + x.length != y.literal + y.length
                          : y.literal || x.offset + x.length != y.offset + y.length)
                break;
            done += std::min(x.length, y.length);
            if (x.length != y.length) break;
        }
        suffix = std::min(done, shorter - prefix);
        return;
    }
    prefix = same_run<false>(ca, cb, shorter);
    suffix = same_run<true>(ca, cb, shorter - prefix);
}

}  // namespace

bool is_chained(const SnapshotData& data) { return data.tree() && is_delta(data.tree()); }

void forget_made_checkpoint() { made_checkpoint = CheckpointEdit{}; }

bool take_made_checkpoint(const SnapshotData& data, CheckpointEdit& out) {
    const CheckpointEdit made = std::exchange(made_checkpoint, CheckpointEdit{});
    if (!made.made || made.made != data.tree()) return false;
    out = made;
    return true;
}

void chained_ends(const SnapshotData& a, const SnapshotData& b, std::uint32_t& prefix, std::uint32_t& suffix) {
    ends_of(a, b, prefix, suffix, nullptr);
}

bool visit_chained(const SnapshotData& data, std::uint32_t from, std::uint32_t to, PieceVisit visit, void* context) {
    Composed c;
    compose(data.tree(), static_cast<std::uint32_t>(data.size()), c);
    auto call = [&](const unsigned char* bytes_at, std::uint32_t length) { return visit(context, bytes_at, length); };
    return visit_composed(c, from, to, call);
}

bool changed_range(const SnapshotData& shown, const SnapshotData& target, ChangedRange& out) {
    out = ChangedRange();
    if (shown.empty() || target.empty()) return false;
    const auto shown_size = static_cast<std::uint32_t>(shown.size());
    const auto target_size = static_cast<std::uint32_t>(target.size());
    const Entry a{const_cast<Header*>(shown.tree()), 0, shown_size};
    const Entry b{const_cast<Header*>(target.tree()), 0, target_size};
    const bool chained = is_delta(a.ref) || is_delta(b.ref);
    Composed composed;
    std::uint32_t prefix = 0, suffix = 0;
    if (chained) {
        ends_of(shown, target, prefix, suffix, &composed);
    } else {
        const std::uint32_t shorter = std::min(shown_size, target_size);
        prefix = shorter ? shared_run<false>(a, b, shorter) : 0;
        suffix = shorter > prefix ? shared_run<true>(a, b, shorter - prefix) : 0;
    }
    out.pos = prefix;
    out.removed = shown_size - prefix - suffix;
    out.size = target_size - prefix - suffix;
    if (const void* whole = target.get()) {
        out.data = static_cast<const unsigned char*>(whole) + prefix;
        return true;
    }
    out.owned.reset(heap_alloc(out.size ? out.size : 1));
    if (!out.owned) return false;
    auto* at = static_cast<unsigned char*>(out.owned.get());
    if (is_delta(b.ref)) composed.copy(prefix, prefix + out.size, at);
    else copy_range(b, prefix, prefix + out.size, at);
    out.data = out.owned.get();
    return true;
}

}  // namespace kiv
