// The engine's heap on msvcrt's, which the host shares: snapshot copies are
// malloc blocks, and a host block's size is what _msize reports for it.
#include <malloc.h>
#include <windows.h>

#include <cstdlib>

#include "heap.h"

namespace kiv {

std::size_t heap_block_size(const void* block) {
    // _msize of a pointer that msvcrt did not hand out reads arbitrary memory;
    // validating it against the CRT's heap first makes such a block a refusal.
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    if (!heap || !HeapValidate(heap, 0, block)) return 0;
    return _msize(const_cast<void*>(block));
}

void* heap_alloc(std::size_t size) { return std::malloc(size); }

void heap_free(void* block) { std::free(block); }

}  // namespace kiv
