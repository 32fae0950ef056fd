// A RestoreProc that calls kiv from a fiber: the fiber's stack lies
// elsewhere than the thread's, and a call from it may well be made from
// inside the running callback (here it is). Every changing export is
// refused there (the newer ones say KIV_E_IN_CALLBACK), and the block the
// callback reads stays whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv_fixture.h"
#include "temp_file.h"

namespace kiv_test {
namespace {

constexpr unsigned DOC = 1;
constexpr unsigned OTHER = 2;
constexpr unsigned EMPTY = 3;  // registered, never pushed: what kiv_load fills
constexpr std::size_t SIZE = 4096;

// OTHER's history, saved before the callback runs.
const std::string& saved_path() {
    static const std::string path = temp_file("fiber.kiv");
    return path;
}

// 0 when the call was refused as made inside a callback, else 1.
int in_callback_refusal(const KivLibrary& kiv, int result) {
    return result == 0 && kiv.last_error() == KIV_E_IN_CALLBACK ? 0 : 1;
}

// 4 KiB documents that differ in the middle: stored in pieces, so the
// restore gets a block made for the call, which freeing would spoil.
int push_doc(const KivLibrary& kiv, unsigned id, char fill) {
    char* block = static_cast<char*>(std::malloc(SIZE));
    std::memset(block, '.', SIZE);
    std::memset(block + 1500, fill, 1000);
    int result = kiv.push(id, "edit", block);
    std::free(block);
    return result;
}

struct FiberCall {
    const char* name;
    int (*call)(const KivLibrary&);  // from the fiber; -1 where there is no result
    int refused;                     // its result there
};

void PrintTo(const FiberCall& c, std::ostream* out) { *out << c.name; }

const FiberCall fiber_calls[] = {
    {"push", [](const KivLibrary& k) { return push_doc(k, DOC, 'n'); }, 0},
    {"push_other", [](const KivLibrary& k) { return push_doc(k, OTHER, 'n'); }, 0},
    {"deletelast", [](const KivLibrary& k) { k.deletelast(DOC); return -1; }, -1},
    {"backward", [](const KivLibrary& k) { return k.backward(DOC); }, 0},
    {"forward", [](const KivLibrary& k) { return k.forward(DOC); }, 0},
    {"undo", [](const KivLibrary& k) { return k.undo(DOC); }, 0},
    {"initfile", [](const KivLibrary& k) { k.initfile("C:\\new.txt", 9, nullptr, nullptr); return -1; }, -1},
    {"uninitfile", [](const KivLibrary& k) { k.uninitfile(DOC); return -1; }, -1},
    {"uninitfile_other", [](const KivLibrary& k) { k.uninitfile(OTHER); return -1; }, -1},
    {"init", [](const KivLibrary& k) { return k.init(0x0409, nullptr) ? 1 : 0; }, 0},
    {"uninit", [](const KivLibrary& k) { k.uninit(); return -1; }, -1},
    {"push_bytes",
     [](const KivLibrary& k) {
         std::string doc(SIZE, 'n');
         return in_callback_refusal(k, k.push_bytes(DOC, "edit", doc.data(), SIZE));
     },
     0},
    {"push_edit", [](const KivLibrary& k) { return in_callback_refusal(k, k.push_edit(DOC, "edit", 0, 1, "n", 1)); },
     0},
    {"load",
     [](const KivLibrary& k) { return in_callback_refusal(k, k.load(EMPTY, saved_path().c_str(), "", 0)); }, 0},
    {"set_restore_range",
     [](const KivLibrary& k) { return in_callback_refusal(k, k.set_restore_range(DOC, nullptr)); }, 0},
    {"renamefile", [](const KivLibrary& k) { return in_callback_refusal(k, k.renamefile(DOC, "C:\\new.txt")); },
     0},
    {"mark_saved", [](const KivLibrary& k) { return in_callback_refusal(k, k.mark_saved(DOC)); }, 0},
};

struct FiberHost {
    const KivLibrary* kiv = nullptr;
    const FiberCall* call = nullptr;
    void* thread_fiber = nullptr;
    void* fiber = nullptr;
    int result = -2;
    int restores = 0;
    bool block_intact = false;
};
FiberHost fiber_host;

void WINAPI run_on_fiber(void*) {
    for (;;) {
        fiber_host.result = fiber_host.call->call(*fiber_host.kiv);
        SwitchToFiber(fiber_host.thread_fiber);
    }
}

// The first restore hands the call to the fiber and checks its block after.
int KIV_CALL restore(unsigned, const char*, const void* data, unsigned size) {
    if (fiber_host.restores++ > 0) return 1;
    std::string before(static_cast<const char*>(data), size);
    SwitchToFiber(fiber_host.fiber);
    fiber_host.block_intact = std::memcmp(before.data(), data, size) == 0;
    return 1;
}

std::string state_of(const KivLibrary& kiv, unsigned id) {
    return "back " + std::to_string(kiv.can_backward(id)) + " forward " + std::to_string(kiv.can_forward(id)) +
           " undo state " + std::to_string(kiv.undo_state(id));
}

class FromAFiber : public FreshKiv, public ::testing::WithParamInterface<FiberCall> {
protected:
    void start() {
        ASSERT_NE(nullptr, kiv.init(0x0409, nullptr));
        kiv.initfile("C:\\doc.txt", DOC, restore, nullptr);
        kiv.initfile("C:\\other.txt", OTHER, restore, nullptr);
        for (char fill : {'a', 'b', 'c'}) ASSERT_EQ(1, push_doc(kiv, DOC, fill));
        ASSERT_EQ(1, push_doc(kiv, OTHER, 'x'));
        kiv.initfile("C:\\empty.txt", EMPTY, restore, nullptr);
        ASSERT_EQ(1, kiv.save(OTHER, saved_path().c_str()));
    }
    void TearDown() override {
        DeleteFileA(saved_path().c_str());
        FreshKiv::TearDown();
    }
};

TEST_P(FromAFiber, ChangingCallsAreRefusedAndTheBlockStays) {
    const FiberCall& c = GetParam();
    // What a host that makes no call from inside gets.
    start();
    fiber_host = FiberHost();
    fiber_host.restores = 1;  // no fiber: the restore just returns
    ASSERT_EQ(1, kiv.backward(DOC));
    const std::string expected = state_of(kiv, DOC) + " | " + state_of(kiv, OTHER) + " | " + state_of(kiv, EMPTY);
    kiv.uninit();

    start();
    fiber_host = FiberHost();
    fiber_host.kiv = &kiv;
    fiber_host.call = &c;
    fiber_host.thread_fiber = ConvertThreadToFiber(nullptr);
    ASSERT_NE(nullptr, fiber_host.thread_fiber);
    fiber_host.fiber = CreateFiber(0, run_on_fiber, nullptr);
    ASSERT_NE(nullptr, fiber_host.fiber);
    EXPECT_EQ(1, kiv.backward(DOC));
    DeleteFiber(fiber_host.fiber);
    ConvertFiberToThread();

    EXPECT_EQ(c.refused, fiber_host.result) << "a call from a fiber inside the callback went through";
    EXPECT_TRUE(fiber_host.block_intact) << "the callback's block changed under it";
    EXPECT_EQ(expected, state_of(kiv, DOC) + " | " + state_of(kiv, OTHER) + " | " + state_of(kiv, EMPTY));
    EXPECT_EQ(0, push_doc(kiv, 9, 'z')) << "kiv_initfile went through";
    // The callback returned: everything works again.
    EXPECT_EQ(1, push_doc(kiv, DOC, 'p'));
    kiv.uninit();
    EXPECT_EQ(0, push_doc(kiv, DOC, 'q')) << "kiv_uninit was refused after the callback";
}

INSTANTIATE_TEST_SUITE_P(Export, FromAFiber, ::testing::ValuesIn(fiber_calls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv_test
