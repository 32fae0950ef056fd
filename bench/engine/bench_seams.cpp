/*
 * Stands in for the heap and the panel beneath the engine, so that it runs without a window. The
 * allocating functions and operator new raise one shared counter, which is never reset: the cost
 * of a stretch of work is the difference between two readings. The counter is a plain integer, so
 * allocations must come from one thread.
 */
#include "bench_seams.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

#include "heap.h"
#include "host.h"
#include "view.h"

namespace {
std::size_t allocations = 0;
}

namespace kiv {

std::size_t heap_block_size(const void* block) {
    // A nonzero size from the host side wins; zero falls through to the C heap's own figure.
    if (std::size_t size = bench::host_block_size(block)) return size;
    return malloc_usable_size(const_cast<void*>(block));
}

void forget_heaps() {}

void* heap_alloc(std::size_t size) {
    ++allocations;
    return std::malloc(size);
}

void heap_free(void* block) { std::free(block); }

void* record_alloc(std::size_t size) {
    ++allocations;
    return std::malloc(size);
}

void record_free(void* block) { std::free(block); }

void panel_clear() {}
void panel_set_title(const char*) {}
void panel_show_rows(int) {}
void panel_insert_empty_row(int) {}
void panel_write_row(int) {}
void panel_delete_row(int) {}
void panel_mark_current(int) {}
void panel_begin_batch() {}
void panel_end_batch() {}

namespace bench {
std::size_t allocation_count() { return allocations; }
}  // namespace bench

}  // namespace kiv

// The engine's vectors allocate through operator new: count those too.
void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would pass for exhaustion here, so an empty request takes
    // one byte.
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
