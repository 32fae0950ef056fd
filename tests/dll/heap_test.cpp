// kiv_push against the C run-time heap that kiv shares with its host: the
// snapshot is as large as _msize says the host's block is, it is kiv's own
// copy, and a block that no heap kiv asks handed out is refused.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kiv_fixture.h"
#include "recording_host.h"
#include "scratch_key.h"

namespace kiv_test {
namespace {

using SharedHeap = OneFileKiv;

TEST_F(SharedHeap, HostAndKivUseTheSameRuntime) {
    EXPECT_NE(GetModuleHandleA("msvcrt.dll"), nullptr);
}

struct HostAllocation {
    const char* label;
    std::size_t (*allocate)(HostBlock& block);  // returns the bytes it filled
};

std::size_t fill(HostBlock& block, std::size_t size) {
    std::vector<unsigned char> bytes = pattern(size, 3);
    std::memcpy(block.get(), bytes.data(), size);
    return size;
}

template <std::size_t Size>
std::size_t by_malloc(HostBlock& block) {
    block.reset(static_cast<unsigned char*>(std::malloc(Size)));
    return fill(block, Size);
}

std::size_t by_calloc(HostBlock& block) {
    block.reset(static_cast<unsigned char*>(std::calloc(7, 9)));
    return fill(block, 63);
}

std::size_t grown_by_realloc(HostBlock& block) {
    block.reset(static_cast<unsigned char*>(std::malloc(10)));
    block.reset(static_cast<unsigned char*>(std::realloc(block.release(), 5000)));
    return fill(block, 5000);
}

std::size_t shrunk_by_realloc(HostBlock& block) {
    block.reset(static_cast<unsigned char*>(std::malloc(5000)));
    block.reset(static_cast<unsigned char*>(std::realloc(block.release(), 12)));
    return fill(block, 12);
}

void PrintTo(const HostAllocation& allocation, std::ostream* out) { *out << allocation.label; }

class HostBlockSize : public SharedHeap, public ::testing::WithParamInterface<HostAllocation> {};

TEST_P(HostBlockSize, IsTheSnapshotSize) {
    HostBlock block;
    std::size_t filled = GetParam().allocate(block);
    ASSERT_TRUE(block);
    std::size_t size = _msize(block.get());
    ASSERT_GE(size, filled);
    std::vector<unsigned char> contents(block.get(), block.get() + size);

    ASSERT_EQ(kiv.push(FILE_ID, "edit", block.get()), 1);
    // The host is done with its block the moment kiv_push returns.
    std::memset(block.get(), 0xEE, size);
    block.reset();

    RestoreCall restored = current();
    EXPECT_EQ(restored.size, size);
    EXPECT_EQ(restored.operation, "edit");
    EXPECT_TRUE(restored.data == contents) << "the snapshot changed with the host's block";
}

INSTANTIATE_TEST_SUITE_P(Allocations, HostBlockSize,
                         ::testing::Values(HostAllocation{"malloc_1", by_malloc<1>},
                                           HostAllocation{"malloc_13", by_malloc<13>},
                                           HostAllocation{"malloc_4096", by_malloc<4096>},
                                           HostAllocation{"malloc_1MiB", by_malloc<1 << 20>},
                                           HostAllocation{"calloc_7x9", by_calloc},
                                           HostAllocation{"grown_by_realloc", grown_by_realloc},
                                           HostAllocation{"shrunk_by_realloc", shrunk_by_realloc}),
                         [](const ::testing::TestParamInfo<HostAllocation>& info) {
                             return std::string(info.param.label);
                         });

// What a host built against the Universal CRT allocates from, and what
// GlobalAlloc and LocalAlloc hand out as fixed blocks.
TEST_F(SharedHeap, ProcessHeapBlockIsTakenWithItsHeapSize) {
    HANDLE heap = GetProcessHeap();
    auto block = static_cast<unsigned char*>(HeapAlloc(heap, 0, 777));
    ASSERT_NE(block, nullptr);
    std::vector<unsigned char> contents = pattern(777, 5);
    std::memcpy(block, contents.data(), contents.size());
    ASSERT_EQ(kiv.push(FILE_ID, "edit", block), 1);
    std::memset(block, 0xEE, contents.size());
    HeapFree(heap, 0, block);
    EXPECT_EQ(current(), (RestoreCall{FILE_ID, "edit", contents, 777}));
}

TEST_F(SharedHeap, EverySnapshotKeepsItsOwnCopy) {
    for (unsigned i = 0; i < 3; ++i) {
        HostBlock block = patterned_block(100 + i, i);
        ASSERT_EQ(kiv.push(FILE_ID, "edit", block.get()), 1);
    }
    ASSERT_EQ(kiv.backward(FILE_ID), 1);
    ASSERT_EQ(kiv.backward(FILE_ID), 1);
    EXPECT_EQ(current(), (RestoreCall{FILE_ID, "edit", pattern(100, 0), 100}));
    ASSERT_EQ(kiv.forward(FILE_ID), 1);
    EXPECT_EQ(current(), (RestoreCall{FILE_ID, "edit", pattern(101, 1), 101}));
}

// A C run-time with a heap of its own that the process has not loaded yet:
// its malloc and free, or nothing when every one is loaded or shares a heap
// that kiv asks anyway.
struct LateRuntime {
    HMODULE module = nullptr;
    void*(__cdecl* allocate)(std::size_t) = nullptr;
    void(__cdecl* release)(void*) = nullptr;
    std::size_t(__cdecl* size_of)(void*) = nullptr;
    std::string name;
};

LateRuntime load_late_runtime() {
    for (const char* name : {"msvcr120.dll", "msvcr110.dll", "msvcr100.dll", "msvcr90.dll", "msvcr80.dll",
                             "ucrtbase.dll"}) {
        if (GetModuleHandleA(name)) continue;
        HMODULE module = LoadLibraryA(name);
        if (!module) continue;
        auto heap_handle = export_named<std::intptr_t(__cdecl*)()>(module, "_get_heap_handle");
        LateRuntime runtime{module, export_named<void*(__cdecl*)(std::size_t)>(module, "malloc"),
                            export_named<void(__cdecl*)(void*)>(module, "free"),
                            export_named<std::size_t(__cdecl*)(void*)>(module, "_msize"), name};
        HANDLE heap = heap_handle ? reinterpret_cast<HANDLE>(heap_handle()) : nullptr;
        if (runtime.allocate && runtime.release && runtime.size_of && heap && heap != GetProcessHeap() &&
            heap != reinterpret_cast<HANDLE>(_get_heap_handle()))
            return runtime;
        FreeLibrary(module);
    }
    return {};
}

// kiv looks for the other run-times at the first block that is not
// msvcrt's, and remembers what it found: one that the host loads later must
// still be found, and let go of once the library stops.
TEST_F(SharedHeap, RuntimeLoadedAfterTheFirstPushIsAskedToo) {
    auto heap_block = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, 16));
    ASSERT_NE(heap_block, nullptr);
    std::memset(heap_block, 1, 16);
    ASSERT_EQ(kiv.push(FILE_ID, "process heap", heap_block), 1);
    HeapFree(GetProcessHeap(), 0, heap_block);

    LateRuntime runtime = load_late_runtime();
    if (!runtime.module) GTEST_SKIP() << "no C run-time with a heap of its own left to load";
    auto block = static_cast<unsigned char*>(runtime.allocate(300));
    ASSERT_NE(block, nullptr);
    std::vector<unsigned char> contents = pattern(300, 4);
    std::memcpy(block, contents.data(), contents.size());
    std::size_t size = runtime.size_of(block);
    contents.resize(size);
    EXPECT_EQ(kiv.push(FILE_ID, "late", block), 1) << runtime.name << " was not asked";
    runtime.release(block);
    FreeLibrary(runtime.module);
    EXPECT_EQ(current(), (RestoreCall{FILE_ID, "late", contents, static_cast<unsigned>(size)}));

    kiv.uninit();
    EXPECT_EQ(GetModuleHandleA(runtime.name.c_str()), nullptr) << "kiv still holds " << runtime.name;
}

// Nothing about a refused pointer is remembered: it is refused again after
// a run-time has loaded, and beside the blocks that are taken.
TEST_F(SharedHeap, RefusedPointerStaysRefused) {
    HANDLE private_heap = HeapCreate(0, 0, 0);
    ASSERT_NE(private_heap, nullptr);
    void* foreign = HeapAlloc(private_heap, HEAP_ZERO_MEMORY, 64);
    HostBlock first = patterned_block(20, 1);
    ASSERT_EQ(kiv.push(FILE_ID, "first", first.get()), 1);
    EXPECT_EQ(kiv.push(FILE_ID, "foreign", foreign), 0);
    EXPECT_EQ(kiv.push(FILE_ID, "foreign", foreign), 0);

    LateRuntime runtime = load_late_runtime();
    if (runtime.module) {
        EXPECT_EQ(kiv.push(FILE_ID, "foreign", foreign), 0);
        void* block = runtime.allocate(8);
        std::memset(block, 2, 8);
        EXPECT_EQ(kiv.push(FILE_ID, "late", block), 1);
        runtime.release(block);
        FreeLibrary(runtime.module);
    }
    EXPECT_EQ(kiv.push(FILE_ID, "foreign", foreign), 0);
    HeapDestroy(private_heap);
    EXPECT_EQ(current().operation, runtime.module ? "late" : "first");
}

// Blocks whose size the CRT cannot tell. The refusal must leave the history
// as it was, redo tail included.
struct ForeignBlock {
    const char* label;
    void* (*get)();
};

unsigned char static_array[64];

HostBlock& kept_malloc_block() {
    static HostBlock block = patterned_block(256, 9);
    return block;
}

void* inside_malloc_block() { return kept_malloc_block().get() + 16; }
void* one_past_malloc_start() { return kept_malloc_block().get() + 1; }

void* inside_process_heap_block() {
    static void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64);
    return static_cast<unsigned char*>(block) + 16;
}

void* private_heap_block() {
    static HANDLE heap = HeapCreate(0, 0, 0);
    static void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
    return block;
}

void* virtual_block() {
    static void* block = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return block;
}

void PrintTo(const ForeignBlock& block, std::ostream* out) { *out << block.label; }

class ForeignBlockIsRefused : public SharedHeap,
                              public ::testing::WithParamInterface<ForeignBlock> {};

TEST_P(ForeignBlockIsRefused, AndNothingIsRecorded) {
    HostBlock first = patterned_block(20, 1), second = patterned_block(30, 2);
    ASSERT_EQ(kiv.push(FILE_ID, "first", first.get()), 1);
    ASSERT_EQ(kiv.push(FILE_ID, "second", second.get()), 1);
    ASSERT_EQ(kiv.backward(FILE_ID), 1);

    void* foreign = GetParam().get();
    if (std::string(GetParam().label) != "null") {
        ASSERT_NE(foreign, nullptr);
    }
    EXPECT_EQ(kiv.push(FILE_ID, "foreign", foreign), 0);
    EXPECT_EQ(kiv.can_backward(FILE_ID), 0);
    EXPECT_EQ(kiv.can_forward(FILE_ID), 1) << "the redo tail went";
    EXPECT_EQ(current(), (RestoreCall{FILE_ID, "first", pattern(20, 1), 20}));
}

TEST_F(SharedHeap, LiveStackBufferIsRefused) {
    HostBlock first = patterned_block(20, 1);
    ASSERT_EQ(kiv.push(FILE_ID, "first", first.get()), 1);
    unsigned char buffer[128] = {};
    EXPECT_EQ(kiv.push(FILE_ID, "stack", buffer), 0);
    EXPECT_EQ(kiv.can_backward(FILE_ID), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ForeignBlockIsRefused,
    ::testing::Values(ForeignBlock{"null", [] { return static_cast<void*>(nullptr); }},
                      ForeignBlock{"static_array", [] { return static_cast<void*>(static_array); }},
                      ForeignBlock{"inside_malloc_block", inside_malloc_block},
                      ForeignBlock{"one_past_malloc_start", one_past_malloc_start},
                      ForeignBlock{"inside_process_heap_block", inside_process_heap_block},
                      ForeignBlock{"private_heap", private_heap_block},
                      ForeignBlock{"virtual_alloc", virtual_block}),
    [](const ::testing::TestParamInfo<ForeignBlock>& info) {
        return std::string(info.param.label);
    });

}  // namespace
}  // namespace kiv_test
