// What the native benchmarks link the engine with: view operations that do
// nothing, and the heap seam on the real malloc, free and
// malloc_usable_size, so that kiv pays what the C run-time charges and no
// more. Every allocation is counted, heap seam and operator new alike.
#pragma once
#include <cstddef>

namespace kiv::bench {

// Allocations made so far, through heap_alloc or operator new.
std::size_t allocation_count();

}  // namespace kiv::bench
