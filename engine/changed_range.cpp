#include "changed_range.h"

#include <algorithm>
#include <cstring>

#include "piece_tree.h"

namespace kiv {

using pieces::BUFFER;
using pieces::Entry;
using pieces::Header;

namespace {

constexpr int MAX_DEPTH = 32;  // a B+-tree of 4 GiB in 512-byte pieces has 8 levels

// Walks one tree's entries from one end, at any level: descend() goes down
// into the node it stands on, next() to what follows it. start() counts
// bytes from the end it walks from.
class PieceCursor {
public:
    PieceCursor(const SnapshotData& data, bool backwards)
        : root_{const_cast<Header*>(data.tree()), 0, static_cast<std::uint32_t>(data.size())},
          backwards_(backwards), done_(data.empty() || data.size() == 0) {}

    bool done() const { return done_; }
    std::uint32_t start() const { return start_; }
    std::uint32_t end() const { return start_ + entry().length; }
    const Entry& entry() const {
        return depth_ ? pieces::entries(nodes_[depth_ - 1])[index_[depth_ - 1]] : root_;
    }
    bool on_piece() const { return entry().ref->height == BUFFER; }
    // The buffer offset of the byte at pos (inside this piece) of the walk.
    std::uint32_t offset_at(std::uint32_t pos) const {
        const Entry& piece = entry();
        return backwards_ ? piece.offset + piece.length - 1 - (pos - start_) : piece.offset + (pos - start_);
    }
    bool descend() {
        if (depth_ == MAX_DEPTH) return false;
        const Header* node = entry().ref;
        nodes_[depth_] = node;
        index_[depth_] = backwards_ ? node->count - 1 : 0;
        ++depth_;
        return true;
    }
    void next() {
        start_ = end();
        while (depth_) {
            int& i = index_[depth_ - 1];
            i += backwards_ ? -1 : 1;
            if (i >= 0 && i < nodes_[depth_ - 1]->count) return;
            --depth_;
        }
        done_ = true;
    }

private:
    Entry root_;
    bool backwards_;
    bool done_;
    std::uint32_t start_ = 0;
    int depth_ = 0;
    const Header* nodes_[MAX_DEPTH] = {};
    int index_[MAX_DEPTH] = {};
};

bool same_entry(const PieceCursor& a, const PieceCursor& b) {
    const Entry& x = a.entry();
    const Entry& y = b.entry();
    return a.start() == b.start() && x.ref == y.ref && x.offset == y.offset && x.length == y.length;
}

// How many bytes from one end the two trees share by identity. A node is
// only ever stood on at the shared length so far (a walk reaches it right
// after what came before it), a piece may have been partly shared already.
std::uint32_t shared_end(const SnapshotData& a, const SnapshotData& b, bool backwards) {
    PieceCursor x(a, backwards), y(b, backwards);
    std::uint32_t shared = 0;
    while (!x.done() && !y.done()) {
        if (same_entry(x, y)) {
            shared = x.end();
            x.next();
            y.next();
        } else if (!x.on_piece()) {
            if (!x.descend()) break;
        } else if (!y.on_piece()) {
            if (!y.descend()) break;
        } else if (x.entry().ref == y.entry().ref && x.offset_at(shared) == y.offset_at(shared)) {
            shared = std::min(x.end(), y.end());
            const bool x_ends = x.end() == shared;
            if (y.end() == shared) y.next();
            if (x_ends) x.next();
        } else {
            break;
        }
    }
    return shared;
}

// Copies bytes [begin, end) of the tree under node (which starts at byte
// `at`) to out, visiting only the children that hold some of them.
void copy_between(const Entry& node, std::uint32_t at, std::uint32_t begin, std::uint32_t end, unsigned char* out) {
    if (node.ref->height == BUFFER) {
        const std::uint32_t from = std::max(begin, at), to = std::min(end, at + node.length);
        std::memcpy(out + (from - begin), pieces::bytes(node.ref) + node.offset + (from - at), to - from);
        return;
    }
    const Entry* child = pieces::entries(node.ref);
    for (int i = 0; i < node.ref->count && at < end; ++i) {
        if (at + child[i].length > begin) copy_between(child[i], at, begin, end, out);
        at += child[i].length;
    }
}

}  // namespace

ChangedRange changed_range(const SnapshotData& from, const SnapshotData& to) {
    const auto from_size = static_cast<std::uint32_t>(from.size());
    const auto to_size = static_cast<std::uint32_t>(to.size());
    const std::uint32_t shorter = std::min(from_size, to_size);
    const std::uint32_t prefix = std::min(shared_end(from, to, false), shorter);
    const std::uint32_t suffix = std::min(shared_end(from, to, true), shorter - prefix);
    return {prefix, from_size - prefix - suffix, to_size - prefix - suffix};
}

ContiguousBytes bytes_between(const SnapshotData& data, std::uint32_t begin, std::uint32_t end) {
    static const unsigned char nothing = 0;
    ContiguousBytes out;
    if (begin >= end) {
        out.data = &nothing;
        return out;
    }
    const Entry root{const_cast<Header*>(data.tree()), 0, static_cast<std::uint32_t>(data.size())};
    // The piece that holds begin: when it holds end too, the bytes are there.
    Entry piece = root;
    std::uint32_t at = 0;
    while (piece.ref->height != BUFFER) {
        const Entry* child = pieces::entries(piece.ref);
        int i = 0;
        while (at + child[i].length <= begin) at += child[i++].length;
        piece = child[i];
    }
    if (at + piece.length >= end) {
        out.data = pieces::bytes(piece.ref) + piece.offset + (begin - at);
        return out;
    }
    out.owned.reset(heap_alloc(end - begin));
    if (!out.owned) return out;
    copy_between(root, 0, begin, end, static_cast<unsigned char*>(out.owned.get()));
    out.data = out.owned.get();
    return out;
}

}  // namespace kiv
