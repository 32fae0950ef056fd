// Who holds blocks of the C run-time heap that kiv shares with its host:
// the heap walk sees every block of the process, and kiv's own imports of
// malloc, calloc, realloc and free, pointed at counting wrappers, tell which
// of them are kiv's. Neither allocates from that heap itself, so looking
// does not change what is seen.
#pragma once
#include <windows.h>

#include <cstddef>

namespace kiv_test {

struct HeapUse {
    long blocks = 0;
    long long bytes = 0;
    bool operator==(const HeapUse& other) const {
        return blocks == other.blocks && bytes == other.bytes;
    }
};

// The used blocks of msvcrt's heap, by _heapwalk.
HeapUse crt_heap_in_use();
// The same heap walked with HeapWalk(_get_heap_handle()), to cross-check.
HeapUse crt_heap_walked();

struct KivAllocations {
    long live_blocks = 0;  // allocated by kiv since watch_kiv_heap and not freed
    long long live_bytes = 0;
    long allocations = 0;
    long frees = 0;
    long frees_of_older_blocks = 0;  // blocks kiv allocated before it was watched
    long peak_blocks = 0;
    long long peak_bytes = 0;
    bool overflow = false;  // more live blocks than the watch can track
};

// Redirects kiv's imports (module is the kiv.dll mapped now) and starts with
// empty counts; false when kiv does not import malloc and free.
bool watch_kiv_heap(HMODULE module);
const KivAllocations& kiv_allocations();
// kiv's next count calls of malloc (and calloc, realloc) return null.
void refuse_kiv_allocations(long count);
// Whether block is one of kiv's live blocks.
bool is_kiv_block(const void* block);
// How many used blocks of the heap walk are kiv's.
long kiv_blocks_in_crt_heap();

}  // namespace kiv_test
