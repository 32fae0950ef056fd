// Calls from a thread other than the one that started the library. They are
// outside the contract, so they are refused before they touch anything:
// the changing calls, the queries (which would read a history while the
// owner changes it) and the panel's commands alike. A stopped library may
// be started from any thread, which then owns it; one whose owner ended is
// taken over by kiv_init or kiv_uninit.
#include <pthread.h>

#include <atomic>
#include <thread>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

bool row_1(void*, int row) { return row == 1; }

struct Call {
    const char* name;
    // The call on file 7, given a host block to push; -1 where it has no result.
    int (*make)(void* block);
    int result;  // on the starting thread; refused, it is 0 (or -1)
};

void PrintTo(const Call& c, std::ostream* out) { *out << c.name; }

const Call calls[] = {
    {"init", [](void*) { return kiv_init(0, nullptr) ? 1 : 0; }, 1},
    {"uninit", [](void*) { kiv_uninit(); return -1; }, -1},
    {"initfile", [](void*) { kiv_initfile("C:\\new.txt", 9, host_restore, host_extract); return -1; }, -1},
    {"uninitfile", [](void*) { kiv_uninitfile(7); return -1; }, -1},
    {"switch", [](void*) { kiv_switch(8); return -1; }, -1},
    {"push", [](void* block) { return kiv_push(7, "N", block); }, 1},
    {"deletelast", [](void*) { kiv_deletelast(7); return -1; }, -1},
    {"forward", [](void*) { return kiv_forward(7); }, 1},
    {"backward", [](void*) { return kiv_backward(7); }, 1},
    {"can_forward", [](void*) { return kiv_can_forward(7); }, 1},
    {"can_backward", [](void*) { return kiv_can_backward(7); }, 1},
    {"retrieve", [](void*) { return kiv_retrieve(7); }, 1},
    {"undo", [](void*) { return kiv_undo(7); }, 1},
    {"undo_state", [](void*) { return kiv_undo_state(7); }, UNDO_STATE_TO_LATEST},
    {"click", [](void*) { jump_to_row(0); return -1; }, -1},  // its result is the panel's affair
    {"delete_button", [](void*) { test::delete_rows_where(3, row_1, nullptr); return -1; }, -1},
    {"extract", [](void*) { extract_row(-1); return -1; }, -1},
};

int on_other_thread(const Call& call, void* block) {
    int result = 0;
    std::thread([&] { result = call.make(block); }).join();
    return result;
}

class OtherThreadTest : public EngineTest, public ::testing::WithParamInterface<Call> {
protected:
    // File 8 "X Y Z" and file 7 "A B C" stepped to B, shown: every call
    // changes something or answers other than 0.
    void SetUp() override {
        EngineTest::SetUp();
        prepare(8, "X Y Z", 1, MODE_STEPPED);
        prepare(7, "A B C", 1, MODE_STEPPED);
        block_ = fake_heap_block(4, "NNNN");
    }
    void TearDown() override {
        free_fake_heap_block(block_);
        EngineTest::TearDown();
    }
    void* block_ = nullptr;
};

TEST_P(OtherThreadTest, IsRefusedAndTheStartingThreadStillWorks) {
    const Call& call = GetParam();
    const std::string before = dump_library();
    const int refused = call.result == -1 ? -1 : 0;

    EXPECT_EQ(refused, on_other_thread(call, block_));
    EXPECT_EQ(before, dump_library()) << "a refused call touched the library";
    EXPECT_TRUE(fake_host().calls.empty()) << "a refused call reached the host";
    EXPECT_TRUE(fake_panel().log.empty()) << "a refused call reached the panel";

    EXPECT_EQ(call.result, call.make(block_));
    EXPECT_TRUE(before != dump_library() || !fake_host().calls.empty() || call.result > 0)
        << "the call does nothing on the starting thread either: the test shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Export, OtherThreadTest, ::testing::ValuesIn(calls),
                         [](const auto& info) { return std::string(info.param.name); });

using StartingThreadTest = EngineTest;

// The owner stays alive while the first thread tries: then it owns the
// library, and only it can stop it.
TEST_F(StartingThreadTest, AnyThreadMayStartAStoppedLibraryAndThenOwnsIt) {
    kiv_uninit();
    void* block = fake_heap_block(4, "AAAA");
    std::atomic<int> step{0};
    std::thread owner([&] {
        EXPECT_NE(nullptr, kiv_init(0, nullptr));
        kiv_initfile("C:\\doc.txt", 7, host_restore, host_extract);
        EXPECT_EQ(1, kiv_push(7, "A", block));
        step = 1;
        while (step != 2) std::this_thread::yield();
        EXPECT_EQ(1, kiv_retrieve(7));
        kiv_uninit();
    });
    while (step != 1) std::this_thread::yield();
    EXPECT_EQ(nullptr, kiv_init(0, nullptr)) << "the first thread no longer owns the library";
    EXPECT_EQ(0, kiv_push(7, "B", block));
    EXPECT_EQ(0, kiv_can_backward(7));
    kiv_uninit();
    EXPECT_TRUE(library().started) << "kiv_uninit from the first thread was taken";
    step = 2;
    owner.join();
    EXPECT_FALSE(library().started);
    EXPECT_NE(nullptr, kiv_init(0, nullptr)) << "stopped again, the library may be started here";
    kiv_initfile("C:\\doc.txt", 7, host_restore, host_extract);
    EXPECT_EQ(1, kiv_push(7, "B", block));
    free_fake_heap_block(block);
}

// A thread that ended without kiv_uninit: kiv_init or kiv_uninit from
// another thread stops what it left (without calling the host), and
// kiv_init starts again there. Every other call stays refused.
struct Takeover {
    const char* name;
    bool starts;  // kiv_init: started again on the calling thread
};

void PrintTo(const Takeover& t, std::ostream* out) { *out << t.name; }

class OwnerEndedTest : public EngineTest, public ::testing::WithParamInterface<Takeover> {};

TEST_P(OwnerEndedTest, InitOrUninitFromAnotherThreadTakesOver) {
    kiv_uninit();
    void* block = fake_heap_block(4, "AAAA");
    std::thread([&] {
        ASSERT_NE(nullptr, kiv_init(0, nullptr));
        kiv_initfile("C:\\doc.txt", 7, host_restore, host_extract);
        EXPECT_EQ(1, kiv_push(7, "A", block));
        EXPECT_EQ(1, kiv_push(7, "B", block));
    }).join();
    fake_host().calls.clear();
    EXPECT_EQ(0, kiv_push(7, "C", block)) << "only kiv_init and kiv_uninit take over";
    EXPECT_EQ(0, kiv_can_backward(7));
    ASSERT_TRUE(library().started);

    if (GetParam().starts) {
        EXPECT_NE(nullptr, kiv_init(0, nullptr));
        EXPECT_TRUE(library().started);
        EXPECT_EQ(nullptr, find_history(7)) << "the old histories were freed";
    } else {
        kiv_uninit();
        EXPECT_FALSE(library().started);
        EXPECT_NE(nullptr, kiv_init(0, nullptr));
    }
    EXPECT_TRUE(fake_host().calls.empty()) << "the host was called while the library was stopped";
    EXPECT_EQ(0u, fake_heap().live) << "the old snapshots were freed";
    kiv_initfile("C:\\doc.txt", 7, host_restore, host_extract);
    EXPECT_EQ(1, kiv_push(7, "C", block));
    EXPECT_EQ(0, kiv_can_backward(7));
    free_fake_heap_block(block);
}

INSTANTIATE_TEST_SUITE_P(Call, OwnerEndedTest, ::testing::Values(Takeover{"init", true}, Takeover{"uninit", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A thread is known by a hold on it, not by its pthread_t, which a later
// thread gets again once the first was joined.
TEST_F(StartingThreadTest, ALaterThreadWithTheOwnersIdIsNotTheOwner) {
    kiv_uninit();
    pthread_t first_id{};
    std::atomic<bool> taken{false};
    std::thread([&] {
        first_id = pthread_self();
        ASSERT_NE(nullptr, kiv_init(0, nullptr));
        kiv_initfile("C:\\doc.txt", 7, host_restore, host_extract);
    }).join();
    bool reused = false;
    for (int i = 0; i < 50 && !reused; ++i) {
        std::thread([&] {
            reused = pthread_equal(pthread_self(), first_id) != 0;
            if (reused) taken = find_history(7) != nullptr && kiv_can_backward(7) == 0 && kiv_retrieve(7) == 0 &&
                                [] { kiv_initfile("C:\\x.txt", 8, host_restore, host_extract); return true; }() &&
                                find_history(8) != nullptr;
        }).join();
    }
    if (!reused) GTEST_SKIP() << "no thread got the id again";
    EXPECT_FALSE(taken) << "a thread with the dead owner's id was taken for it";
    kiv_uninit();
    EXPECT_FALSE(library().started);
    kiv_init(0, nullptr);
}

}  // namespace
}  // namespace kiv::test
