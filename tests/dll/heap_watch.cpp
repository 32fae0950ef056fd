/*
 * Counts what one module allocates by standing between its msvcrt imports and the real functions.
 * watch_kiv_heap clears the shared table and counts, then points the imports at the wrappers,
 * which call the real function and record the outcome with remember and forget. The heap walks go
 * over the same heap independently, and is_kiv_block links the two views by address. Table, counts
 * and refusals are plain globals without a lock, so calls must not overlap.
 */
#include "heap_watch.h"

#include <malloc.h>

#include <cstdint>
#include <cstring>

#include "pe_image.h"

namespace kiv_test {

namespace {

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using Free = void(__cdecl*)(void*);

// These start as the test program's own functions; redirect replaces each with the address the
// import held before.
Malloc real_malloc = &std::malloc;
Calloc real_calloc = &std::calloc;
Realloc real_realloc = &std::realloc;
Free real_free = &std::free;

KivAllocations counts;

// kiv's live blocks: open addressing with linear probing, so that tracking a
// block takes nothing from the heap that is being watched.
constexpr unsigned TABLE_BITS = 18;
constexpr std::size_t TABLE_SIZE = std::size_t(1) << TABLE_BITS;
constexpr std::size_t MASK = TABLE_SIZE - 1;

// A null block marks a free slot, which is where every probe stops.
struct Slot {
    const void* block;
    std::size_t size;
};
Slot table[TABLE_SIZE];

// The product wraps at 32 bits and its top 18 bits are the index, so it needs no mask: address
// 0x1000 gives 512 after the shift and lands in slot 113613.
std::size_t home(const void* block) {
    auto bits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block) >> 3);
    return (bits * 2654435761u) >> (32 - TABLE_BITS);
}

// Returns the slot that holds block, or the free slot where it belongs.
std::size_t find(const void* block) {
    std::size_t i = home(block);
    while (table[i].block && table[i].block != block) i = (i + 1) & MASK;
    return i;
}

void remember(const void* block, std::size_t size) {
    // At least one slot stays free, or the loops in find and forget would never end. A block
    // turned away here is later counted by forget as an older one.
    if (static_cast<std::size_t>(counts.live_blocks) + 1 >= TABLE_SIZE) {
        counts.overflow = true;
        return;
    }
    table[find(block)] = {block, size};
    ++counts.allocations;
    ++counts.live_blocks;
    counts.live_bytes += static_cast<long long>(size);
    if (counts.live_blocks > counts.peak_blocks) counts.peak_blocks = counts.live_blocks;
    if (counts.live_bytes > counts.peak_bytes) counts.peak_bytes = counts.live_bytes;
}

// Removes the block and closes the gap behind it, so that no later block of
// the same probe run becomes unreachable.
void forget(const void* block) {
    if (!block) return;
    std::size_t i = find(block);
    if (!table[i].block) {
        ++counts.frees_of_older_blocks;
        return;
    }
    ++counts.frees;
    --counts.live_blocks;
    counts.live_bytes -= static_cast<long long>(table[i].size);
    for (std::size_t j = (i + 1) & MASK; table[j].block; j = (j + 1) & MASK) {
        std::size_t k = home(table[j].block);
        // An entry may stay only if its home lies after the gap, up to its own slot, going round
        // the end. With the gap at 5, an entry in slot 7 stays if its home is 6, but moves to 5 if
        // its home is 4, and 7 becomes the gap.
        bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (stays) continue;
        table[i] = table[j];
        i = j;
    }
    table[i] = {};
}

long refusals = 0;

bool refused() {
    if (refusals <= 0) return false;
    --refusals;
    return true;
}

void* __cdecl counting_malloc(std::size_t size) {
    if (refused()) return nullptr;
    void* block = real_malloc(size);
    if (block) remember(block, size);
    return block;
}

void* __cdecl counting_calloc(std::size_t count, std::size_t size) {
    if (refused()) return nullptr;
    void* block = real_calloc(count, size);
    if (block) remember(block, count * size);
    return block;
}

void* __cdecl counting_realloc(void* block, std::size_t size) {
    // A size of zero is a free, so it neither fails nor uses up a refusal.
    if (size && refused()) return nullptr;
    void* moved = real_realloc(block, size);
    // A failed realloc leaves the old block live, so it stays tracked. Forgetting comes before
    // remembering because the block may come back at the same address.
    if (moved || size == 0) forget(block);  // realloc(block, 0) frees it
    if (moved) remember(moved, size);
    return moved;
}

void __cdecl counting_free(void* block) {
    forget(block);
    real_free(block);
}

template <class Function>
bool redirect(HMODULE module, const char* name, Function& real, Function wrapper) {
    void* previous = redirect_import(module, "msvcrt.dll", name, reinterpret_cast<void*>(wrapper));
    // On a second watch of the same module the import already holds the wrapper; keeping that as
    // the real function would make the wrapper call itself forever.
    if (previous && previous != reinterpret_cast<void*>(wrapper))
        real = reinterpret_cast<Function>(previous);
    return previous != nullptr;
}

}  // namespace

HeapUse crt_heap_in_use() {
    HeapUse use;
    _HEAPINFO entry = {};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) {
            ++use.blocks;
            use.bytes += static_cast<long long>(entry._size);
        }
    return use;
}

HeapUse crt_heap_walked() {
    HeapUse use;
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
            ++use.blocks;
            use.bytes += static_cast<long long>(entry.cbData);
        }
    return use;
}

void refuse_kiv_allocations(long count) { refusals = count; }

bool watch_kiv_heap(HMODULE module) {
    std::memset(table, 0, sizeof table);
    refusals = 0;
    counts = KivAllocations{};
    bool has_malloc = redirect(module, "malloc", real_malloc, &counting_malloc);
    redirect(module, "calloc", real_calloc, &counting_calloc);
    redirect(module, "realloc", real_realloc, &counting_realloc);
    bool has_free = redirect(module, "free", real_free, &counting_free);
    return has_malloc && has_free;
}

const KivAllocations& kiv_allocations() { return counts; }

// Null needs its own test, since find(nullptr) ends at a free slot, whose block is null too.
bool is_kiv_block(const void* block) { return block && table[find(block)].block == block; }

long kiv_blocks_in_crt_heap() {
    long found = 0;
    _HEAPINFO entry = {};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY && is_kiv_block(entry._pentry)) ++found;
    return found;
}

}  // namespace kiv_test
