// A counting stand-in for the C run-time heap shared with the host. Blocks
// the test hands to kiv_push come from fake_heap_block, so that only they
// have a size; every other pointer is refused like a foreign block.
#pragma once
#include <cstddef>
#include <string>

namespace kiv::test {

struct FakeHeap {
    std::size_t live = 0;       // blocks allocated through heap_alloc and not yet freed
    std::size_t allocated = 0;  // heap_alloc calls that succeeded
    std::size_t freed = 0;
    int fail_next = 0;          // the next N heap_alloc calls return null
    int fail_in = -1;           // when >= 0: that many heap_alloc calls succeed, the next one fails
    std::size_t live_bytes = 0; // bytes of the live blocks
    // kiv's records (record_alloc), counted apart; the failures above
    // refuse them too, in the one order of every allocation.
    std::size_t records_live = 0;
    std::size_t records_allocated = 0;
};

FakeHeap& fake_heap();
void reset_fake_heap();  // frees host blocks too; call between tests

// A host block of size bytes filled with text (repeated), known to the heap.
void* fake_heap_block(std::size_t size, const std::string& text = "x");
void free_fake_heap_block(void* block);

}  // namespace kiv::test
