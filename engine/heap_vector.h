// Growth that can fail without an exception. Every container kiv keeps
// between calls lives on record_alloc (heap.h), and running out of memory is a result
// (false, null), never a throw: the first C++ exception on a thread needs
// memory for the thread's exception state, and with none left the run-time
// aborts the host's process instead of unwinding.
//
// HeapVector holds its elements in one heap block; they must move without
// throwing. Only the try_ operations grow it, and they leave it as it was
// when they fail. HeapOwned is one object in a block of its own.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "heap.h"

namespace kiv {

// What appending looks like in kiv's containers: only try_make_room
// allocates, and an element goes into room made before. Container gives
// try_make_room() and claim_slot(), the place for one more, counted.
template <class Container, class T>
class Appending {
public:
    template <class... Args>
    bool try_emplace_back(Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args...>) {
        if (!self().try_make_room()) return false;
        emplace_back_in_room(std::forward<Args>(args)...);
        return true;
    }
    bool try_push_back(T&& item) noexcept { return try_emplace_back(std::move(item)); }
    // Appends into room made before (try_reserve, try_make_room): it cannot fail.
    template <class... Args>
    T& emplace_back_in_room(Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args...>) {
        return *::new (static_cast<void*>(self().claim_slot())) T(std::forward<Args>(args)...);
    }

private:
    Container& self() { return static_cast<Container&>(*this); }
};

template <class T>
class HeapVector : public Appending<HeapVector<T>, T> {
    static_assert(std::is_nothrow_move_constructible_v<T>, "growth moves the elements");

public:
    HeapVector() = default;
    HeapVector(HeapVector&& other) noexcept
        : items_(std::exchange(other.items_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    HeapVector& operator=(HeapVector&& other) noexcept {
        HeapVector gone(std::move(*this));
        items_ = std::exchange(other.items_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }
    HeapVector(const HeapVector&) = delete;
    HeapVector& operator=(const HeapVector&) = delete;
    ~HeapVector() {
        clear();
        record_free(items_);
    }

    // Room for at least n elements; false, and nothing changed, when the
    // block cannot be had.
    bool try_reserve(std::size_t n) noexcept {
        if (n <= capacity_) return true;
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) return false;
        T* grown = static_cast<T*>(record_alloc(n * sizeof(T)));
        if (!grown) return false;
        for (std::size_t i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(grown + i)) T(std::move(items_[i]));
            items_[i].~T();
        }
        record_free(items_);
        items_ = grown;
        capacity_ = n;
        return true;
    }
    // Room for one more, grown by half (from first_capacity) so that
    // appending stays amortised constant.
    bool try_make_room(std::size_t first_capacity = 8) noexcept {
        if (size_ < capacity_) return true;
        return try_reserve(capacity_ ? capacity_ + capacity_ / 2 : first_capacity);
    }

    void pop_back() noexcept { items_[--size_].~T(); }
    // Removes element i, keeping the order of the rest.
    void erase_at(std::size_t i) noexcept {
        for (; i + 1 < size_; ++i) items_[i] = std::move(items_[i + 1]);
        pop_back();
    }
    void clear() noexcept {
        while (size_) pop_back();
    }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    const T& back() const { return items_[size_ - 1]; }
    T* begin() { return items_; }
    T* end() { return items_ + size_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + size_; }

private:
    friend class Appending<HeapVector<T>, T>;
    T* claim_slot() noexcept { return items_ + size_++; }

    T* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

template <class T>
struct HeapDelete {
    void operator()(T* object) const noexcept {
        object->~T();
        record_free(object);
    }
};

template <class T>
using HeapOwned = std::unique_ptr<T, HeapDelete<T>>;

// A T built in a block of its own; empty when the block cannot be had.
template <class T, class... Args>
HeapOwned<T> try_make_owned(Args&&... args) noexcept(std::is_nothrow_constructible_v<T, Args...>) {
    void* block = record_alloc(sizeof(T));
    if (!block) return nullptr;
    return HeapOwned<T>(::new (block) T(std::forward<Args>(args)...));
}

}  // namespace kiv
