// kiv_push_bytes and kiv_push_edit in kiv.dll: bytes from memory no heap
// knows, exactly as many as given, edits of the shown snapshot, refusals,
// and a copy that cannot be allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kiv_fixture.h"
#include "win_handles.h"

namespace kiv_test {
namespace {

class PushTest : public OneFileKiv {
protected:
    int push(const std::string& bytes) {
        return kiv.push_bytes(FILE_ID, "Typing", bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    int edit(unsigned pos, unsigned removed, const std::string& inserted) {
        return kiv.push_edit(FILE_ID, "Typing", pos, removed, inserted.data(),
                             static_cast<unsigned>(inserted.size()));
    }
    // The current snapshot's bytes, which must be as many as its size says.
    std::string current_bytes() {
        RestoreCall call = current();
        EXPECT_EQ(call.size, call.data.size());
        return std::string(call.data.begin(), call.data.end());
    }
};

using PushBytes = PushTest;
using PushEdit = PushTest;

TEST_F(PushBytes, TakesAnyMemoryAndExactlyItsSize) {
    char stack_buffer[4096] = "a stack buffer, most of it unused";
    ASSERT_EQ(kiv.push_bytes(FILE_ID, "Open", stack_buffer, 7), 1);
    EXPECT_EQ(current_bytes(), "a stack");
    // A private heap's block: kiv_push refuses it, kiv_push_bytes takes it.
    kiv::UniqueHandle<HANDLE, &::HeapDestroy> heap(HeapCreate(0, 0, 0));
    char* block = static_cast<char*>(HeapAlloc(heap.get(), 0, 100));
    std::memcpy(block, "abc\0def", 7);
    EXPECT_EQ(kiv.push(FILE_ID, "Heap", block), 0);
    ASSERT_EQ(kiv.push_bytes(FILE_ID, "Heap", block, 7), 1);
    EXPECT_EQ(current_bytes(), std::string("abc\0def", 7));
    ASSERT_EQ(kiv.push_bytes(FILE_ID, "Empty", nullptr, 0), 1);
    EXPECT_EQ(current_bytes(), "");
    EXPECT_EQ(kiv.push_bytes(FILE_ID, "Null", nullptr, 1), 0);
    EXPECT_EQ(kiv.push_bytes(FILE_ID + 1, "Unknown", stack_buffer, 1), 0);
    EXPECT_EQ(current_bytes(), "");
}

TEST_F(PushEdit, EditsTheShownSnapshotAndRefusesARangeOutsideIt) {
    EXPECT_EQ(edit(0, 0, "x"), 0) << "no snapshot to edit yet";
    ASSERT_EQ(push("hello world"), 1);
    ASSERT_EQ(edit(5, 0, ","), 1);
    ASSERT_EQ(edit(0, 1, "H"), 1);
    EXPECT_EQ(current_bytes(), "Hello, world");
    EXPECT_EQ(edit(13, 0, "!"), 0) << "past the end";
    EXPECT_EQ(edit(10, 3, ""), 0) << "removes past the end";
    EXPECT_EQ(kiv.push_edit(FILE_ID, "Typing", 0, 0, nullptr, 1), 0) << "no bytes";
    EXPECT_EQ(current_bytes(), "Hello, world");
    ASSERT_EQ(edit(5, KIV_ALL, ""), 1);
    EXPECT_EQ(current_bytes(), "Hello");
    ASSERT_EQ(kiv.backward(FILE_ID), 1);  // the host accepts: it shows "Hello world"
    ASSERT_EQ(edit(0, 0, ">"), 1);
    EXPECT_EQ(current_bytes(), ">Hello, world");
    EXPECT_EQ(kiv.can_forward(FILE_ID), 0) << "the redo tail went";
}

// Every free region of the address space of at least min bytes, reserved
// until the hog goes: a large block can then no longer be allocated, while
// the heaps' small blocks still can.
class AddressSpaceHog {
public:
    explicit AddressSpaceHog(std::size_t min) {
        for (std::size_t chunk = std::size_t(1) << 30; chunk >= min; chunk /= 2)
            while (void* region = VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS)) held_.push_back(region);
    }
    ~AddressSpaceHog() {
        for (void* region : held_) VirtualFree(region, 0, MEM_RELEASE);
    }
    AddressSpaceHog(const AddressSpaceHog&) = delete;
    AddressSpaceHog& operator=(const AddressSpaceHog&) = delete;

private:
    std::vector<void*> held_;
};

// With no room for a copy of a 64 MiB document, both pushes fail as
// kiv_push fails: 0, the redo tail gone, the rest whole.
TEST_F(PushEdit, ACopyThatCannotBeAllocatedRecordsNothing) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the 64-bit address space is too large to fill";
    constexpr unsigned SIZE = 64u << 20;
    kiv::UniqueHandle<HANDLE, &::CloseHandle> section(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SIZE, nullptr));
    ASSERT_TRUE(section);
    const void* view = MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, SIZE);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(push("small"), 1);
    ASSERT_EQ(push("small!"), 1);
    ASSERT_EQ(kiv.backward(FILE_ID), 1);
    {
        AddressSpaceHog hog(1 << 20);
        void* probe = std::malloc(SIZE);
        ASSERT_EQ(probe, nullptr) << "the address space still has room for a copy";
        EXPECT_EQ(kiv.push_edit(FILE_ID, "Huge", 5, 0, view, SIZE), 0);
        EXPECT_EQ(kiv.push_bytes(FILE_ID, "Huge", view, SIZE), 0);
    }
    UnmapViewOfFile(view);
    EXPECT_EQ(kiv.can_forward(FILE_ID), 0) << "as after a failed kiv_push, the redo tail went";
    EXPECT_EQ(kiv.can_backward(FILE_ID), 0);
    EXPECT_EQ(current_bytes(), "small");
    ASSERT_EQ(edit(5, 0, "er"), 1);
    EXPECT_EQ(current_bytes(), "smaller");
}

}  // namespace
}  // namespace kiv_test
