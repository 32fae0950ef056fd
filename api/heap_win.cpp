// The engine's heap. kiv's own blocks (the snapshot copies) are msvcrt malloc
// blocks. A host's block is sized by the heap it came from: msvcrt's, that of
// another C run-time the host has loaded, or the process heap.
#include <malloc.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "heap.h"
#include "win_handles.h"

namespace kiv {

namespace {

// Every size is asked only of a heap that has first validated the pointer as
// the start of one of its live blocks: _msize or HeapSize of anything else
// reads arbitrary memory. A debug run-time's block starts after its own
// header, inside a heap block, so every heap refuses it as an interior
// pointer; sizing it would mean trusting a header layout only that run-time
// knows.
bool is_block_of(HANDLE heap, const void* block) {
    return heap && HeapValidate(heap, 0, block);
}

HANDLE msvcrt_heap() { return reinterpret_cast<HANDLE>(_get_heap_handle()); }

// MinGW hosts share kiv's msvcrt (malloc, and libstdc++'s operator new), so
// its heap is asked first and its blocks cost nothing more than before.
std::size_t msvcrt_block_size(const void* block) {
    if (!is_block_of(msvcrt_heap(), block)) return 0;
    return _msize(const_cast<void*>(block));
}

// The C run-times other than msvcrt that a host may have been built against.
// They are looked up in the process, never linked: kiv.dll imports msvcrt only.
constexpr const char* other_runtimes[] = {
    "ucrtbase.dll", "msvcr120.dll", "msvcr110.dll", "msvcr100.dll",
    "msvcr90.dll",  "msvcr80.dll",  "msvcr71.dll",  "msvcr70.dll",
};

using UniqueModule = UniqueHandle<HMODULE, &::FreeLibrary>;
using GetHeapHandle = std::intptr_t(__cdecl*)();
using Msize = std::size_t(__cdecl*)(void*);

template <class Function>
Function procedure(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The size that runtime's _msize gives block, 0 when the runtime is not
// loaded or block is not one of its heap's. The module is held for the call,
// so that another thread's FreeLibrary cannot unmap it meanwhile.
std::size_t runtime_block_size(const char* runtime, const void* block, HANDLE& heap) {
    HMODULE found = nullptr;
    if (!GetModuleHandleExA(0, runtime, &found)) return 0;
    UniqueModule module(found);
    auto heap_handle = procedure<GetHeapHandle>(module.get(), "_get_heap_handle");
    auto msize = procedure<Msize>(module.get(), "_msize");
    if (!heap_handle || !msize) return 0;
    heap = reinterpret_cast<HANDLE>(heap_handle());
    if (!is_block_of(heap, block)) return 0;
    return msize(const_cast<void*>(block));
}

// HeapAlloc(GetProcessHeap()) blocks, and the Universal CRT's when it is
// linked statically (it allocates from the process heap, and no module of its
// own is loaded to ask).
std::size_t process_heap_block_size(const void* block) {
    HANDLE heap = GetProcessHeap();
    if (!is_block_of(heap, block)) return 0;
    SIZE_T size = HeapSize(heap, 0, block);
    return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

// Kept out of line, so that a msvcrt block's path stays as short as it was
// before other heaps were asked.
[[gnu::noinline]] std::size_t other_heap_block_size(const void* block) {
    HANDLE process_heap = GetProcessHeap();
    bool process_heap_asked = msvcrt_heap() == process_heap;
    for (const char* runtime : other_runtimes) {
        HANDLE heap = nullptr;
        if (std::size_t size = runtime_block_size(runtime, block, heap)) return size;
        process_heap_asked = process_heap_asked || heap == process_heap;
    }
    return process_heap_asked ? 0 : process_heap_block_size(block);
}

}  // namespace

std::size_t heap_block_size(const void* block) {
    if (!block) return 0;
    if (std::size_t size = msvcrt_block_size(block)) return size;
    return other_heap_block_size(block);
}

void* heap_alloc(std::size_t size) { return std::malloc(size); }

void heap_free(void* block) { std::free(block); }

void* record_alloc(std::size_t size) { return std::malloc(size); }

void record_free(void* block) { std::free(block); }

}  // namespace kiv
