/*
 * Finds the bytes two snapshots share and builds a snapshot as a splice of another. For plain
 * trees, difference walks both from the front and then from the back, matching entries by identity
 * rather than by content, so equal bytes held in different buffers count as changed. Chained
 * snapshots go to the chain's own functions instead. edit_bytes and checkpoint_difference get the
 * same answer from a recorded edit, without a walk. spliced picks a full copy, a small edit or a
 * tree replacement by the size and place of the change.
 */
#include "snapshot_delta.h"

#include <algorithm>

#include "piece_tree.h"
#include "snapshot_chain.h"

namespace kiv {

using namespace pieces;

namespace {

// A tree's entries from one end: each step either passes an entry whole or
// opens it, so that two trees are compared a shared subtree at a time.
template <bool BACKWARDS>
class Walk {
public:
    // The root has no parent node to hold its entry, so one is made here that covers the whole
    // snapshot. A snapshot without a tree gets no frame and is done at once.
    explicit Walk(const SnapshotData& data) : root_{const_cast<Header*>(data.tree()), 0, std::uint32_t(data.size())} {
        if (root_.ref) frames_[depth_++] = Frame{nullptr, 0, 1};
    }
    bool done() const { return depth_ == 0; }
    const Entry& current() const {
        const Frame& top = frames_[depth_ - 1];
        return top.node ? entry_at(top.node, top.at) : root_;
    }
    void pass() {
        Frame& top = frames_[depth_ - 1];
        top.at += BACKWARDS ? -1 : 1;
        if (--top.left == 0) --depth_;
    }
    // Replaces the current entry, a node, by its entries.
    bool open() {
        // The node is taken before pass(), which may drop the frame it is read from. Passing first
        // also means a frame whose last entry is opened gives up its slot, so depth counts only
        // levels with entries left.
        const Header* node = current().ref;
        pass();
        if (depth_ == MAX_DEPTH) return false;
        frames_[depth_++] = Frame{node, BACKWARDS ? node->count - 1 : 0, node->count};
        return true;
    }

private:
    static constexpr int MAX_DEPTH = 64;
    struct Frame {
        const Header* node;  // null: the root entry itself
        int at;
        int left;
    };

    Entry root_;
    Frame frames_[MAX_DEPTH];
    int depth_ = 0;
};

// Buffers rank below nodes, so shared_end opens the taller side until both stand at entries of
// like height, where a shared subtree can match.
int level(const Entry& entry) { return is_buffer(entry.ref) ? -1 : entry.ref->height; }

// Bytes at one end of a and b held by the same subtrees and pieces.
template <bool BACKWARDS>
std::uint32_t shared_end(const SnapshotData& a, const SnapshotData& b) {
    Walk<BACKWARDS> wa(a), wb(b);
    std::uint32_t shared = 0;
    while (!wa.done() && !wb.done()) {
        const Entry& ea = wa.current();
        const Entry& eb = wb.current();
        if (ea.ref == eb.ref && ea.offset == eb.offset && ea.length == eb.length) {
            shared += ea.length;
            wa.pass();
            wb.pass();
            continue;
        }
        const int la = level(ea), lb = level(eb);
        if (la < 0 && lb < 0) {
            // Two pieces of one buffer that start (or end) at the same byte
            // share the shorter one: an edit cut one of them short.
            bool aligned = BACKWARDS ? ea.offset + ea.length == eb.offset + eb.length : ea.offset == eb.offset;
            // Pieces at offset 0 with lengths 10 and 6 share 6 bytes going forward. The walks are
            // out of step after that, so the comparison ends here.
            if (ea.ref == eb.ref && aligned) shared += std::min(ea.length, eb.length);
            break;
        }
        // When the walk has no frame left, what was counted so far is still shared; the result is
        // just smaller.
        if (!(la >= lb ? wa.open() : wb.open())) break;
    }
    return shared;
}

// base is the position in the snapshot of the entry's first byte; from and to are positions in the
// snapshot too.
bool visit_range(const Entry& entry, std::uint32_t base, std::uint32_t from, std::uint32_t to, PieceVisit visit,
                 void* context) {
    if (is_buffer(entry.ref)) {
        // A piece at base 10 with length 5, asked for [12, 14), yields 2 bytes starting 2 into the
        // piece.
        std::uint32_t start = std::max(base, from);
        std::uint32_t end = std::min(base + entry.length, to);
        return visit(context, bytes(entry.ref) + entry.offset + (start - base), end - start);
    }
    for (int i = 0; i < entry.ref->count && base < to; ++i) {
        const Entry& child = entry_at(entry.ref, i);
        // Children that end at or before from are skipped without being opened, so a buffer
        // reached here has at least one byte in the range.
        if (base + child.length > from && !visit_range(child, base, from, to, visit, context)) return false;
        base += child.length;
    }
    return true;
}

}  // namespace

Difference difference(const SnapshotData& before, const SnapshotData& after) {
    const auto shorter = static_cast<std::uint32_t>(std::min(before.size(), after.size()));
    if (before.empty() || after.empty()) return {0, std::uint32_t(before.size()), std::uint32_t(after.size())};
    if (is_chained(before) || is_chained(after)) {
        std::uint32_t prefix = 0, suffix = 0;
        chained_ends(before, after, prefix, suffix);
        return {prefix, std::uint32_t(before.size()) - suffix, std::uint32_t(after.size()) - suffix};
    }
    std::uint32_t prefix = std::min(shared_end<false>(before, after), shorter);
    // The suffix may not reach into the prefix. If before is one 5-byte piece and after is that
    // piece twice, both ends match 5 bytes; the suffix is cut to 0 and the result is {5, 5, 10},
    // an insertion at 5.
    std::uint32_t suffix = std::min(shared_end<true>(before, after), shorter - prefix);
    return {prefix, std::uint32_t(before.size()) - suffix, std::uint32_t(after.size()) - suffix};
}

const unsigned char* edit_bytes(const SnapshotData& before, const SnapshotData& after, Difference& d) {
    const Header* top = after.tree();
    // The base is compared by address: a delta made from another snapshot with equal bytes takes
    // the slower way below. With pos 4, removed 2 and inserted 5, d becomes {4, 6, 9}.
    if (top && is_delta(top) && as_delta(top)->base == before.tree()) {
        const Delta* edit = as_delta(top);
        d = {edit->pos, edit->pos + edit->removed, edit->pos + edit->inserted};
        return inserted_bytes(edit);
    }
    d = difference(before, after);
    return nullptr;
}

bool checkpoint_difference(const CheckpointEdit& edit, const SnapshotData& base, const SnapshotData& row,
                           Difference& d) {
    // A null made is refused first, as it would otherwise equal the root of a row without a tree.
    if (!edit.made || edit.made != row.tree() || edit.from != base.tree()) return false;
    const auto base_size = static_cast<std::uint32_t>(base.size());
    // pos is checked before the subtraction, which would wrap otherwise. With a base of 100 and
    // pos 90, removed may be 10 at most. The new size is summed in 64 bits for the same reason.
    if (edit.pos > base_size || edit.removed > base_size - edit.pos ||
        std::uint64_t(base_size) - edit.removed + edit.inserted != row.size())
        return false;
    d = {edit.pos, edit.pos + edit.removed, edit.pos + edit.inserted};
    return true;
}

bool for_each_piece(const SnapshotData& data, std::uint32_t from, std::uint32_t to, PieceVisit visit,
                    void* context) {
    // An empty or out-of-range request returns true without a call, so true alone does not say
    // that bytes were visited.
    if (data.empty() || from >= to || to > data.size()) return true;
    if (is_chained(data)) return visit_chained(data, from, to, visit, context);
    const Entry root{const_cast<Header*>(data.tree()), 0, std::uint32_t(data.size())};
    return visit_range(root, 0, from, to, visit, context);
}

SnapshotData SnapshotData::spliced(const SnapshotData& previous, std::uint32_t from, std::uint32_t to,
                                   const void* middle, std::uint32_t size) {
    const std::uint32_t old_size = previous.size_;
    if (from > to || to > old_size) return {};
    if (previous.empty() || (from == 0 && to == old_size)) return copy_of(middle, size);
    // Sizes and offsets are 32-bit, so a longer result is refused with an empty snapshot, as are a
    // bad range and a failed allocation below.
    if (std::uint64_t(old_size) - (to - from) + size > 0xFFFFFFFFu) return {};
    // A small splice, or any of a delta, is an edit like kiv_push_edit's.
    if (is_chained(previous) || (to - from <= SMALL_EDIT && size <= SMALL_EDIT)) {
        if (from == to && size == 0) return previous.share();
        return edit_at(previous, from, to - from, middle, size);
    }
    if (size == 0) {
        if (from == to) return previous.share();
        // A piece holds at least one byte: the one beside the cut is taken
        // into it.
        unsigned char beside = 0;
        // Cutting [100, 5000) becomes replacing [99, 5000) by byte 99. A cut from 0 takes the byte
        // after it instead, which exists because a cut of everything was handled above.
        std::uint32_t at = from > 0 ? --from : to++;
        for_each_piece(previous, at, at + 1, [&](const unsigned char* byte, std::uint32_t) {
            beside = *byte;
            return false;
        });
        // The widened cut is still too large for the small-edit branch and size is now 1, so this
        // recurses once.
        return spliced(previous, from, to, &beside, 1);
    }
    Ref buffer = new_buffer(middle, size);
    if (!buffer) return {};
    Ref tree = replace(Entry{previous.root_, 0, old_size}, from, to, Entry{buffer.get(), 0, size});
    if (!tree) return {};
    return SnapshotData(hold_root(std::move(tree)).release_ownership(), old_size - (to - from) + size);
}

}  // namespace kiv
