// A history's rows: appended one at a time for as long as the host types,
// read by index. One block grown by half copies every row at each growth
// (at 200,000 rows a push took 5 ms once in a while natively, and under
// Wine each fresh page of the copy costs microseconds more), so ChunkVector
// keeps its elements in blocks that never move: 8 of them (a file opened
// and barely touched), then 64, then CHUNK_ROWS each. A block from a heap
// that must grow costs some 10 us under Wine (a commit and its first
// pages), as much as 60 keystroke pushes: once a history is typed into, one
// push in CHUNK_ROWS pays for one.
//
// Growth can fail without an exception, as in heap_vector.h: only the try_
// operations allocate, and they leave the vector as it was when they fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "heap.h"
#include "heap_vector.h"

namespace kiv {

template <class T>
class ChunkVector : public Appending<ChunkVector<T>, T> {
    static_assert(std::is_nothrow_move_constructible_v<T>, "elements move without throwing");
    static constexpr std::size_t FIRST_ROWS = 8, SECOND_ROWS = 64;  // the first two chunks
    static constexpr std::size_t SMALL_ROWS = FIRST_ROWS + SECOND_ROWS;
    static constexpr std::size_t CHUNK_ROWS = 1024;  // every chunk after them
    static constexpr std::size_t SMALL_CHUNKS = 2;

public:
    template <bool Const>
    class Iterator {
        using Owner = std::conditional_t<Const, const ChunkVector, ChunkVector>;

    public:
        Iterator(Owner* owner, std::size_t i) : owner_(owner), i_(i) {}
        auto& operator*() const { return (*owner_)[i_]; }
        auto* operator->() const { return &(*owner_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }

    private:
        Owner* owner_;
        std::size_t i_;
    };

    ChunkVector() = default;
    ChunkVector(ChunkVector&& other) noexcept { take(other); }
    ChunkVector& operator=(ChunkVector&& other) noexcept {
        ChunkVector gone(std::move(*this));
        take(other);
        return *this;
    }
    ChunkVector(const ChunkVector&) = delete;
    ChunkVector& operator=(const ChunkVector&) = delete;
    ~ChunkVector() {
        clear();
        free_chunks_from(0);
    }

    // Room for at least n elements; false, and nothing changed, when a block
    // cannot be had.
    bool try_reserve(std::size_t n) noexcept {
        const std::size_t had = chunks_;
        while (capacity() < n) {
            if (!add_chunk()) {
                free_chunks_from(had);
                return false;
            }
        }
        return true;
    }
    bool try_make_room() noexcept { return size_ < capacity() || add_chunk(); }

    // Chunks past the one after the last element go back to the heap: a
    // history that lost many rows keeps no room for them, and one that
    // pushes and drops at a chunk's edge allocates nothing.
    void pop_back() noexcept {
        (*this)[--size_].~T();
        const std::size_t keep = chunk_of(size_) + 2;
        if (chunks_ > keep) free_chunks_from(keep);
    }
    void clear() noexcept {
        while (size_) (*this)[--size_].~T();
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const {
        if (chunks_ < SMALL_CHUNKS) return chunks_ ? FIRST_ROWS : 0;
        return SMALL_ROWS + (chunks_ - SMALL_CHUNKS) * CHUNK_ROWS;
    }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return *slot(i); }
    const T& operator[](std::size_t i) const { return *const_cast<ChunkVector*>(this)->slot(i); }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    Iterator<false> begin() { return {this, 0}; }
    Iterator<false> end() { return {this, size_}; }
    Iterator<true> begin() const { return {this, 0}; }
    Iterator<true> end() const { return {this, size_}; }

private:
    friend class Appending<ChunkVector<T>, T>;
    T* claim_slot() noexcept { return slot(size_++); }

    static std::size_t rows_in(std::size_t chunk) {
        return chunk == 0 ? FIRST_ROWS : chunk == 1 ? SECOND_ROWS : CHUNK_ROWS;
    }
    // The chunk element i lies in; with offset, where in it.
    static std::size_t chunk_of(std::size_t i, std::size_t* offset = nullptr) {
        std::size_t chunk = 0, at = i;
        if (i >= SMALL_ROWS) {
            chunk = SMALL_CHUNKS + (i - SMALL_ROWS) / CHUNK_ROWS;
            at = (i - SMALL_ROWS) % CHUNK_ROWS;
        } else if (i >= FIRST_ROWS) {
            chunk = 1;
            at = i - FIRST_ROWS;
        }
        if (offset) *offset = at;
        return chunk;
    }
    T* slot(std::size_t i) {
        std::size_t offset = 0;
        const std::size_t chunk = chunk_of(i, &offset);
        return chunk_at(chunk) + offset;
    }
    T*& chunk_at(std::size_t chunk) { return chunk < SMALL_CHUNKS ? small_[chunk] : more_[chunk - SMALL_CHUNKS]; }
    bool add_chunk() noexcept {
        const std::size_t rows = rows_in(chunks_);
        if (rows > static_cast<std::size_t>(-1) / sizeof(T)) return false;
        if (chunks_ >= SMALL_CHUNKS && !more_.try_make_room()) return false;
        T* chunk = static_cast<T*>(record_alloc(rows * sizeof(T)));
        if (!chunk) return false;
        if (chunks_ < SMALL_CHUNKS)
            small_[chunks_] = chunk;
        else
            more_.emplace_back_in_room(chunk);
        ++chunks_;
        return true;
    }
    void free_chunks_from(std::size_t first) noexcept {
        for (; chunks_ > first; --chunks_) {
            record_free(chunk_at(chunks_ - 1));
            if (chunks_ > SMALL_CHUNKS) more_.pop_back();
        }
    }
    void take(ChunkVector& other) noexcept {
        for (std::size_t k = 0; k < SMALL_CHUNKS; ++k) small_[k] = std::exchange(other.small_[k], nullptr);
        more_ = std::move(other.more_);
        chunks_ = std::exchange(other.chunks_, 0);
        size_ = std::exchange(other.size_, 0);
    }

    T* small_[SMALL_CHUNKS] = {};  // the first chunks, which every history with rows has
    HeapVector<T*> more_;          // the chunks of CHUNK_ROWS after them
    std::size_t chunks_ = 0;
    std::size_t size_ = 0;
};

}  // namespace kiv
