#include "fake_heap.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "heap.h"

namespace kiv::test {

namespace {
// Every block the fake heap knows, host blocks and kiv's own, with its size.
std::map<const void*, std::size_t>& blocks() {
    static std::map<const void*, std::size_t> known;
    return known;
}
std::map<const void*, bool>& kiv_owned() {
    static std::map<const void*, bool> owned;
    return owned;
}
}  // namespace

FakeHeap& fake_heap() {
    static FakeHeap heap;
    return heap;
}

void reset_fake_heap() {
    for (auto& [block, size] : blocks()) std::free(const_cast<void*>(block));
    blocks().clear();
    kiv_owned().clear();
    // Records the library still holds stay known: it frees them later.
    const std::size_t records_live = fake_heap().records_live;
    fake_heap() = FakeHeap();
    fake_heap().records_live = records_live;
}

void* fake_heap_block(std::size_t size, const std::string& text) {
    auto* block = static_cast<char*>(std::malloc(size ? size : 1));
    for (std::size_t i = 0; i < size; ++i) block[i] = text.empty() ? 0 : text[i % text.size()];
    blocks()[block] = size;
    return block;
}

void free_fake_heap_block(void* block) {
    blocks().erase(block);
    std::free(block);
}

}  // namespace kiv::test

namespace kiv {

using test::blocks;
using test::fake_heap;
using test::kiv_owned;

std::size_t heap_block_size(const void* block) {
    auto found = blocks().find(block);
    return found == blocks().end() ? 0 : found->second;
}

void forget_heaps() {}

namespace {

// Whether this allocation, of either kind, is the one to refuse.
bool refused() {
    if (fake_heap().fail_next > 0) {
        --fake_heap().fail_next;
        return true;
    }
    return fake_heap().fail_in >= 0 && fake_heap().fail_in-- == 0;
}

std::map<void*, std::size_t>& records() {
    static std::map<void*, std::size_t> live;
    return live;
}

}  // namespace

void* record_alloc(std::size_t size) {
    if (refused()) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    records()[block] = size;
    ++fake_heap().records_live;
    ++fake_heap().records_allocated;
    return block;
}

void record_free(void* block) {
    if (!block) return;
    if (!records().erase(block)) std::abort();  // not kiv's record, or freed before
    std::free(block);
    --fake_heap().records_live;
}

void* heap_alloc(std::size_t size) {
    if (refused()) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    blocks()[block] = size;
    kiv_owned()[block] = true;
    ++fake_heap().live;
    ++fake_heap().allocated;
    fake_heap().live_bytes += size;
    return block;
}

void heap_free(void* block) {
    if (!block) return;
    // A block kiv did not allocate, or one freed before, is a fault in the engine.
    if (!kiv_owned().erase(block)) std::abort();
    fake_heap().live_bytes -= blocks()[block];
    blocks().erase(block);
    std::free(block);
    --fake_heap().live;
    ++fake_heap().freed;
}

}  // namespace kiv
