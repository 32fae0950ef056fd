// A history's rows: appended one at a time for as long as the host types,
// read by index. One block grown by half copies every row at each growth
// (at 200,000 rows a push took 5 ms once in a while natively, and under
// Wine each fresh page of the copy costs microseconds more), so ChunkVector
// keeps its elements in blocks that never move: 8, 16, 32 ... up to
// CHUNK_ROWS elements, then CHUNK_ROWS each. A short history costs what one
// block of 8 would; a long one leaves less than a chunk unused.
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
    static constexpr std::size_t FIRST_ROWS = 8;    // the first chunk
    static constexpr std::size_t CHUNK_ROWS = 1024;  // every chunk from the 8th on
    static constexpr std::size_t DOUBLING = 8;      // chunks of 8 << k, k < DOUBLING
    static constexpr std::size_t DOUBLED_ROWS = FIRST_ROWS * ((std::size_t(1) << DOUBLING) - 1);
    static_assert(FIRST_ROWS << (DOUBLING - 1) == CHUNK_ROWS, "the doubling chunks end at CHUNK_ROWS");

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
        const std::size_t n = chunks_;
        if (n <= DOUBLING) return FIRST_ROWS * ((std::size_t(1) << n) - 1);
        return DOUBLED_ROWS + (n - DOUBLING) * CHUNK_ROWS;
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
        return chunk < DOUBLING ? FIRST_ROWS << chunk : CHUNK_ROWS;
    }
    // The chunk element i lies in; with offset, where in it.
    static std::size_t chunk_of(std::size_t i, std::size_t* offset = nullptr) {
        if (i >= DOUBLED_ROWS) {
            if (offset) *offset = (i - DOUBLED_ROWS) % CHUNK_ROWS;
            return DOUBLING + (i - DOUBLED_ROWS) / CHUNK_ROWS;
        }
        // Chunk k holds i + FIRST_ROWS in [FIRST_ROWS << k, FIRST_ROWS << (k + 1)).
        const std::size_t j = i + FIRST_ROWS;
        std::size_t k = 0;
        while ((FIRST_ROWS << (k + 1)) <= j) ++k;
        if (offset) *offset = j - (FIRST_ROWS << k);
        return k;
    }
    T* slot(std::size_t i) {
        std::size_t offset = 0;
        const std::size_t chunk = chunk_of(i, &offset);
        return chunk_at(chunk) + offset;
    }
    T*& chunk_at(std::size_t chunk) { return chunk < DOUBLING ? doubling_[chunk] : more_[chunk - DOUBLING]; }
    bool add_chunk() noexcept {
        const std::size_t rows = rows_in(chunks_);
        if (rows > static_cast<std::size_t>(-1) / sizeof(T)) return false;
        if (chunks_ >= DOUBLING && !more_.try_make_room()) return false;
        T* chunk = static_cast<T*>(record_alloc(rows * sizeof(T)));
        if (!chunk) return false;
        if (chunks_ < DOUBLING)
            doubling_[chunks_] = chunk;
        else
            more_.emplace_back_in_room(chunk);
        ++chunks_;
        return true;
    }
    void free_chunks_from(std::size_t first) noexcept {
        for (; chunks_ > first; --chunks_) {
            record_free(chunk_at(chunks_ - 1));
            if (chunks_ > DOUBLING) more_.pop_back();
        }
    }
    void take(ChunkVector& other) noexcept {
        for (std::size_t k = 0; k < DOUBLING; ++k) doubling_[k] = std::exchange(other.doubling_[k], nullptr);
        more_ = std::move(other.more_);
        chunks_ = std::exchange(other.chunks_, 0);
        size_ = std::exchange(other.size_, 0);
    }

    T* doubling_[DOUBLING] = {};  // the first chunks, which every history with rows has
    HeapVector<T*> more_;         // the chunks of CHUNK_ROWS after them
    std::size_t chunks_ = 0;
    std::size_t size_ = 0;
};

}  // namespace kiv
