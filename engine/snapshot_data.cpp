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
    if (size == 0 || size > MAX_SIZE) return {};
    auto length = static_cast<std::uint32_t>(size);
    Ref buffer = new_buffer(block, length);
    if (!buffer) return {};
    return SnapshotData(hold_root(std::move(buffer)).release_ownership(), length);
}

SnapshotData SnapshotData::edit_of(const SnapshotData& previous, const void* block, std::size_t size) {
    if (previous.empty()) return copy_of(block, size);
    if (size == 0 || size > MAX_SIZE) return {};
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

}  // namespace kiv
