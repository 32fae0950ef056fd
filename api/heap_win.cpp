// The engine's heap. kiv's own blocks (the snapshot copies) are msvcrt malloc
// blocks. A host's block is sized by the heap it came from: msvcrt's, that of
// another C run-time the host has loaded, or the process heap.
#include <malloc.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "heap.h"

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
constexpr std::size_t RUNTIME_COUNT = std::size(other_runtimes);

using GetHeapHandle = std::intptr_t(__cdecl*)();
using Msize = std::size_t(__cdecl*)(void*);

template <class Function>
Function procedure(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// --- Learning of run-times that load later ---------------------------------
//
// Looking a module up by a name that is not loaded costs milliseconds (Wine
// searches the disk for it), so the run-times are looked up again only once
// the loader has said that one of them was loaded. ntdll's DLL notification
// (Vista and later; looked up, since no import library has it) tells of
// every load, on the loading thread and under the loader lock: all the
// callback does is count the loads of those names.

struct LoaderString {  // the loader's UNICODE_STRING
    USHORT length;     // in bytes
    USHORT maximum_length;
    const wchar_t* buffer;
};

struct LoadedDll {  // LDR_DLL_NOTIFICATION_DATA, the same for loads and unloads
    ULONG flags;
    const LoaderString* full_name;
    const LoaderString* base_name;
    void* base;
    ULONG size_of_image;
};

constexpr ULONG DLL_LOADED = 1;

using DllNotification = void(CALLBACK*)(ULONG reason, const LoadedDll* dll, void* context);
using RegisterDllNotification = LONG(NTAPI*)(ULONG flags, DllNotification notification, void* context,
                                             void** cookie);
using UnregisterDllNotification = LONG(NTAPI*)(void* cookie);

std::atomic<unsigned> runtime_loads{0};

bool is_named(const LoaderString& name, const char* runtime) {
    std::size_t length = name.length / sizeof(wchar_t);
    for (std::size_t i = 0; i < length; ++i, ++runtime) {
        wchar_t c = name.buffer[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (!*runtime || c != static_cast<unsigned char>(*runtime)) return false;
    }
    return *runtime == '\0';
}

void CALLBACK dll_notification(ULONG reason, const LoadedDll* dll, void*) {
    if (reason != DLL_LOADED || !dll || !dll->base_name || !dll->base_name->buffer) return;
    for (const char* runtime : other_runtimes)
        if (is_named(*dll->base_name, runtime)) runtime_loads.fetch_add(1);
}

// The registration, given back when kiv.dll is unloaded: the loader must
// never call into a module that is gone.
class LoaderWatch {
public:
    constexpr LoaderWatch() = default;
    ~LoaderWatch() {
        if (!cookie_) return;
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (auto unregister = procedure<UnregisterDllNotification>(ntdll, "LdrUnregisterDllNotification"))
            unregister(cookie_);
    }
    LoaderWatch(const LoaderWatch&) = delete;
    LoaderWatch& operator=(const LoaderWatch&) = delete;

    // Whether loads are counted; starts counting at the first call.
    bool watching() {
        if (!asked_) {
            asked_ = true;
            HMODULE ntdll = GetModuleHandleA("ntdll.dll");
            auto reg = procedure<RegisterDllNotification>(ntdll, "LdrRegisterDllNotification");
            if (reg && reg(0, dll_notification, nullptr, &cookie_) < 0) cookie_ = nullptr;
        }
        return cookie_ != nullptr;
    }

private:
    bool asked_ = false;
    void* cookie_ = nullptr;
};

LoaderWatch loader_watch;

// --- The run-times found ------------------------------------------------

// A run-time found loaded, with its heap and its _msize. It is held
// (GetModuleHandleEx counts a reference) while kiv remembers it, so that
// neither can go stale; forget_heaps lets go when the library stops.
struct Runtime {
    HMODULE module = nullptr;
    HANDLE heap = nullptr;
    Msize msize = nullptr;
};

// What was found, in the order of other_runtimes, and the count of loads
// that the last look took in.
struct Runtimes {
    std::array<Runtime, RUNTIME_COUNT> found{};
    bool looked = false;
    unsigned loads_seen = 0;
};

Runtimes runtimes;

enum class Lookup { found, absent, not_ready };

// A run-time that has no _get_heap_handle or _msize (msvcr70 has no heap
// handle to give) counts as absent: its blocks cannot be told. One whose
// heap does not exist yet is still starting on another thread.
Lookup look_up(const char* name, Runtime& runtime) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(0, name, &module)) return Lookup::absent;
    auto heap_handle = procedure<GetHeapHandle>(module, "_get_heap_handle");
    auto msize = procedure<Msize>(module, "_msize");
    HANDLE heap = heap_handle ? reinterpret_cast<HANDLE>(heap_handle()) : nullptr;
    if (!heap_handle || !msize || !heap) {
        FreeLibrary(module);
        return heap_handle && msize ? Lookup::not_ready : Lookup::absent;
    }
    runtime = {module, heap, msize};
    return Lookup::found;
}

// Looks up the run-times not found yet, when one may have loaded since the
// last look: always without the loader's notification.
void refresh_runtimes() {
    bool watching = loader_watch.watching();
    unsigned loads = runtime_loads.load();
    if (runtimes.looked && watching && loads == runtimes.loads_seen) return;
    bool complete = true;
    for (std::size_t i = 0; i < RUNTIME_COUNT; ++i)
        if (!runtimes.found[i].module && look_up(other_runtimes[i], runtimes.found[i]) == Lookup::not_ready)
            complete = false;
    // A run-time still starting is looked up again at the next block.
    runtimes.looked = complete;
    runtimes.loads_seen = loads;
}

// HeapAlloc(GetProcessHeap()) blocks, and the Universal CRT's when it is
// linked statically (it allocates from the process heap, and no module of its
// own is loaded to ask).
std::size_t process_heap_block_size(HANDLE heap, const void* block) {
    if (!is_block_of(heap, block)) return 0;
    SIZE_T size = HeapSize(heap, 0, block);
    return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

// Kept out of line, so that a msvcrt block's path stays as short as it was
// before other heaps were asked.
[[gnu::noinline]] std::size_t other_heap_block_size(const void* block) {
    refresh_runtimes();
    HANDLE process_heap = GetProcessHeap();
    bool process_heap_asked = msvcrt_heap() == process_heap;
    for (const Runtime& runtime : runtimes.found) {
        if (!runtime.module) continue;
        if (is_block_of(runtime.heap, block)) return runtime.msize(const_cast<void*>(block));
        process_heap_asked = process_heap_asked || runtime.heap == process_heap;
    }
    return process_heap_asked ? 0 : process_heap_block_size(process_heap, block);
}

}  // namespace

std::size_t heap_block_size(const void* block) {
    if (!block) return 0;
    if (std::size_t size = msvcrt_block_size(block)) return size;
    return other_heap_block_size(block);
}

void forget_heaps() {
    for (Runtime& runtime : runtimes.found)
        if (runtime.module) FreeLibrary(runtime.module);
    runtimes = Runtimes();
}

void* heap_alloc(std::size_t size) { return std::malloc(size); }

void heap_free(void* block) { std::free(block); }

void* record_alloc(std::size_t size) { return std::malloc(size); }

void record_free(void* block) { std::free(block); }

}  // namespace kiv
