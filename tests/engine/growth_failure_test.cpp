// std::vector growth that throws std::bad_alloc: no exception may leave an
// export, and the history stays whole. The global operator new of this
// binary fails on demand for the next allocation of at least a given size.
#include <cstdlib>
#include <new>

#include "engine_test.h"

namespace {
std::size_t fail_at_least = 0;  // 0: never fail
}

void* operator new(std::size_t size) {
    if (fail_at_least != 0 && size >= fail_at_least) {
        fail_at_least = 0;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace kiv::test {
namespace {

class GrowthFailureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The log's own growth must not be what fails.
        fake_panel().log.reserve(256);
    }
    void TearDown() override {
        fail_at_least = 0;
        EngineTest::TearDown();
    }
};

TEST_F(GrowthFailureTest, FirstPushWhoseSnapshotsCannotGrowRecordsNothing) {
    register_file(7);
    kiv_switch(7);
    take_log();
    fail_at_least = sizeof(Snapshot);
    EXPECT_EQ(0, push(7, "A"));
    EXPECT_EQ(0u, fail_at_least) << "the growth was attempted";
    EXPECT_EQ("", take_log());
    EXPECT_STATE(7, {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""});
    EXPECT_EQ(0u, fake_heap().live);
    EXPECT_EQ(1, push(7, "A"));
}

TEST_F(GrowthFailureTest, PushThatMustGrowAFullSequenceKeepsWhatItHas) {
    register_file(7);
    kiv_switch(7);
    const std::size_t capacity = [] {
        record(7, "s");
        return history(7).snapshots.capacity();
    }();
    for (std::size_t n = 1; n < capacity; ++n) ASSERT_EQ(1, push(7, "s"));
    ASSERT_EQ(history(7).snapshots.size(), history(7).snapshots.capacity());
    take_log();
    std::string before = dump_library();
    fail_at_least = sizeof(Snapshot) * (capacity + 1);
    EXPECT_EQ(0, push(7, "late"));
    EXPECT_EQ(0u, fail_at_least) << "the growth was attempted";
    EXPECT_EQ(before, dump_library());
    EXPECT_EQ(1, push(7, "late"));
    EXPECT_EQ(static_cast<int>(capacity), history(7).position);
}

// A push that throws a redo tail away always finds room afterwards, so a
// hidden snapshot is never lost to a failed growth.

TEST_F(GrowthFailureTest, RegistrationThatCannotGrowTheListRegistersNothing) {
    register_file(1);
    record(1, "A B");
    const void* block = history(1).snapshots[0].data.tree();
    fail_at_least = sizeof(FileHistory);
    register_file(2);
    EXPECT_EQ(0u, fail_at_least) << "the growth was attempted";
    EXPECT_EQ(1u, records());
    EXPECT_EQ(nullptr, find_history(2));
    EXPECT_EQ(block, history(1).snapshots[0].data.tree());
    register_file(2);
    EXPECT_NE(nullptr, find_history(2));
    EXPECT_EQ(2u, fake_heap().live);
}

}  // namespace
}  // namespace kiv::test
