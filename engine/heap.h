// The C run-time heap, as the engine sees it. The DLL realises these on
// msvcrt's heap, which it shares with the host; native tests supply a
// counting heap that can also refuse allocations.
#pragma once
#include <cstddef>
#include <memory>

namespace kiv {

// Size of a block the host allocated from the shared heap, 0 when the
// pointer is not the start of a live block of that heap.
std::size_t heap_block_size(const void* block);
void* heap_alloc(std::size_t size);  // null when out of memory
void heap_free(void* block);
// Lets go of what heap_block_size keeps between calls (kiv.dll holds the C
// run-times it found loaded); called when the library stops.
void forget_heaps();

// The blocks of kiv's own records (the histories, their lists of
// snapshots, the index by id, the callback frames): the same heap in
// kiv.dll; natively counted apart from the snapshots' storage.
void* record_alloc(std::size_t size);  // null when out of memory
void record_free(void* block);

struct HeapFree {
    void operator()(void* block) const noexcept { heap_free(block); }
};

// A snapshot's data block: freed exactly once, by whoever owns it last.
using HeapBlock = std::unique_ptr<void, HeapFree>;

}  // namespace kiv
