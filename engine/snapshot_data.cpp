#include "snapshot_data.h"

#include <algorithm>
#include <cstring>

#include "piece_tree.h"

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

std::uint32_t common_prefix(const Entry& root, const unsigned char* block, std::uint32_t limit) {
    std::uint32_t done = 0;
    each_piece(root, [&](const unsigned char* piece, std::uint32_t length) {
        std::uint32_t n = std::min(length, limit - done);
        std::uint32_t same = same_from_start(piece, block + done, n);
        done += same;
        return same == length && done < limit;
    });
    return done;
}

std::uint32_t common_suffix(const Entry& root, const unsigned char* block_end, std::uint32_t limit) {
    std::uint32_t done = 0;
    each_piece_backwards(root, [&](const unsigned char* piece, std::uint32_t length) {
        std::uint32_t n = std::min(length, limit - done);
        std::uint32_t same = same_from_end(piece + length, block_end - done, n);
        done += same;
        return same == length && done < limit;
    });
    return done;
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

}  // namespace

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

    const std::uint32_t shorter = std::min(previous.size_, new_size);
    const std::uint32_t prefix = common_prefix(root, bytes_in, shorter);
    if (prefix == previous.size_ && prefix == new_size) return previous.share();
    const std::uint32_t suffix = common_suffix(root, bytes_in + new_size, shorter - prefix);
    // Every piece holds at least MIN_PIECE bytes, so shorter ends would be
    // absorbed whole: the block is unrelated, and one copy is all it costs.
    if (prefix < MIN_PIECE && suffix < MIN_PIECE) return copy_of(block, size);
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
    const std::uint32_t new_size = kept + inserted_size;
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
    if (!root_) return nullptr;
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
    } else {
        out.owned.reset(heap_alloc(size_));
        auto* at = static_cast<unsigned char*>(out.owned.get());
        if (!at) return out;
        each_piece(Entry{root_, 0, size_}, [&](const unsigned char* piece, std::uint32_t length) {
            std::memcpy(at, piece, length);
            at += length;
            return true;
        });
        out.data = out.owned.get();
    }
    return out;
}

namespace {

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

}  // namespace

bool changed_range(const SnapshotData& shown, const SnapshotData& target, ChangedRange& out) {
    out = ChangedRange();
    if (shown.empty() || target.empty()) return false;
    const auto shown_size = static_cast<std::uint32_t>(shown.size());
    const auto target_size = static_cast<std::uint32_t>(target.size());
    const Entry a{const_cast<Header*>(shown.tree()), 0, shown_size};
    const Entry b{const_cast<Header*>(target.tree()), 0, target_size};
    const std::uint32_t shorter = std::min(shown_size, target_size);
    const std::uint32_t prefix = shorter ? shared_run<false>(a, b, shorter) : 0;
    const std::uint32_t suffix = shorter > prefix ? shared_run<true>(a, b, shorter - prefix) : 0;
    out.pos = prefix;
    out.removed = shown_size - prefix - suffix;
    out.size = target_size - prefix - suffix;
    if (const void* whole = target.get()) {
        out.data = static_cast<const unsigned char*>(whole) + prefix;
        return true;
    }
    out.owned.reset(heap_alloc(out.size ? out.size : 1));
    if (!out.owned) return false;
    copy_range(b, prefix, prefix + out.size, static_cast<unsigned char*>(out.owned.get()));
    out.data = out.owned.get();
    return true;
}

}  // namespace kiv
