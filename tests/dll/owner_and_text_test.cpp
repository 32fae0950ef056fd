// Two boundaries of what kiv reads and whom it serves:
//  - a path or an operation name with no zero before an unmapped page: kiv
//    reads no more than it keeps (259 and 79 bytes) plus one;
//  - the thread that started the library, known by a handle kiv holds: once
//    it ended, kiv_init from another thread starts the library again, and a
//    later thread that merely got the same id is not taken for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv_fixture.h"

namespace kiv_test {
namespace {

// length bytes of c that end right where a page kiv may not read begins.
class TextBeforeAGuardPage {
public:
    TextBeforeAGuardPage(char c, std::size_t length) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        pages_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(pages_ + page_, page_, PAGE_NOACCESS, &old);
        text_ = pages_ + page_ - length;
        std::memset(text_, c, length);
    }
    ~TextBeforeAGuardPage() { VirtualFree(pages_, 0, MEM_RELEASE); }
    const char* text() const { return text_; }

private:
    std::size_t page_ = 0;
    char* pages_ = nullptr;
    char* text_ = nullptr;
};

int KIV_CALL restore(unsigned, const char*, const void*, unsigned) { return 1; }

std::string extracted;
int KIV_CALL extract(unsigned, const char* operation, const void*, int) {
    extracted = operation;
    return 1;
}

using UnterminatedText = FreshKiv;

// kiv reads them up to what it keeps: a read past the page would fault.
TEST_F(UnterminatedText, IsReadOnlyAsFarAsKivKeepsIt) {
    ASSERT_NE(nullptr, kiv.init(0x0409, nullptr));
    for (std::size_t length : {259u, 260u, 4096u}) {
        TextBeforeAGuardPage path('p', length);
        kiv.initfile(path.text(), 1, restore, extract);
        TextBeforeAGuardPage operation('o', length < 260 ? 79 : length);
        char* block = static_cast<char*>(std::malloc(16));
        std::memset(block, 'd', 16);
        EXPECT_EQ(1, kiv.push(1, operation.text(), block)) << length;
        std::free(block);
        kiv.uninitfile(1);
    }
    kiv.uninit();
}

// The key path too: host_key is cut at what fits in the registry's 260.
TEST_F(UnterminatedText, HostKeyIsReadOnlyAsFarAsItCanFit) {
    TextBeforeAGuardPage key('k', 4096);
    EXPECT_NE(nullptr, kiv.init(0x0409, key.text()));
    kiv.uninit();
}

struct ThreadRun {
    const KivLibrary* kiv;
    DWORD (*body)(const KivLibrary&);
    DWORD result = 0;
};

DWORD WINAPI run_thread(void* parameter) {
    ThreadRun& run = *static_cast<ThreadRun*>(parameter);
    run.result = run.body(*run.kiv);
    return 0;
}

// Runs body on a new thread to its end; its id, and body's result in result.
DWORD on_ended_thread(const KivLibrary& kiv, DWORD (*body)(const KivLibrary&), DWORD* result = nullptr) {
    ThreadRun run{&kiv, body};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, run_thread, &run, 0, &id);
    if (!thread) return 0;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (result) *result = run.result;
    return id;
}

int push_text(const KivLibrary& kiv, unsigned id, const char* text) {
    std::size_t size = std::strlen(text) + 1;
    char* block = static_cast<char*>(std::malloc(size));
    std::memcpy(block, text, size);
    int result = kiv.push(id, "edit", block);
    std::free(block);
    return result;
}

// Starts the library, registers file 1 with two snapshots, and ends
// without kiv_uninit.
DWORD start_and_leave(const KivLibrary& kiv) {
    if (!kiv.init(0x0409, nullptr)) return 0;
    kiv.initfile("C:\\doc.txt", 1, restore, extract);
    return push_text(kiv, 1, "a") + push_text(kiv, 1, "b");
}

using OwnerThread = FreshKiv;

TEST_F(OwnerThread, EndedWithoutUninitKivInitStartsAgainElsewhere) {
    DWORD pushed = 0;
    ASSERT_NE(0u, on_ended_thread(kiv, start_and_leave, &pushed));
    ASSERT_EQ(2u, pushed);
    EXPECT_EQ(0, push_text(kiv, 1, "c")) << "only kiv_init and kiv_uninit take over";
    EXPECT_EQ(0, kiv.can_backward(1));
    EXPECT_NE(nullptr, kiv.init(0x0409, nullptr)) << "the main thread is locked out";
    EXPECT_EQ(0, push_text(kiv, 1, "c")) << "the ended thread's histories were kept";
    kiv.initfile("C:\\doc.txt", 1, restore, extract);
    EXPECT_EQ(1, push_text(kiv, 1, "c"));
    EXPECT_EQ(1, push_text(kiv, 1, "d"));
    EXPECT_EQ(1, kiv.can_backward(1));
    kiv.uninit();
}

TEST_F(OwnerThread, EndedWithoutUninitKivUninitStopsIt) {
    ASSERT_NE(0u, on_ended_thread(kiv, start_and_leave));
    kiv.uninit();
    kiv.initfile("C:\\doc.txt", 1, restore, extract);
    EXPECT_EQ(0, push_text(kiv, 1, "c")) << "kiv_uninit left the library started";
    EXPECT_NE(nullptr, kiv.init(0x0409, nullptr));
    kiv.uninit();
}

const KivLibrary* library_under_test = nullptr;
DWORD owner_id = 0;

// A later thread: whether it was given the ended owner's id, and whether kiv
// then took it for the owner.
DWORD try_as_owner(const KivLibrary& kiv) {
    if (GetCurrentThreadId() != owner_id) return 0;
    return kiv.can_backward(1) ? 2 : 1;
}

TEST_F(OwnerThread, ALaterThreadWithTheEndedOwnersIdIsNotTheOwner) {
    library_under_test = &kiv;
    owner_id = on_ended_thread(kiv, start_and_leave);
    ASSERT_NE(0u, owner_id);
    int reused = 0;
    for (int i = 0; i < 2000; ++i) {
        DWORD seen = 0;
        on_ended_thread(kiv, try_as_owner, &seen);
        if (seen == 0) continue;
        ++reused;
        EXPECT_EQ(1u, seen) << "a thread with the ended owner's id was served";
        break;
    }
    // While kiv holds the owner's handle its id is not given again: finding
    // no such thread is the expected outcome.
    RecordProperty("reused", reused);
    kiv.uninit();
}

}  // namespace
}  // namespace kiv_test
