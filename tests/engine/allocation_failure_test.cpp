// kiv_push whose copy cannot be allocated: what came before the allocation
// (the redo tail thrown away) stays done, nothing is recorded.
#include "engine_test.h"

namespace kiv::test {
namespace {

struct FailedPush {
    const char* name;
    int position;
    std::uint32_t mode;
    const char* log;  // of the failed push
    State after;
};

// Test names carry the case; gtest need not print its bytes.
void PrintTo(const FailedPush& c, std::ostream* out) { *out << c.name; }

class AllocationFailureTest : public EngineTest, public ::testing::WithParamInterface<FailedPush> {};

TEST_P(AllocationFailureTest, FailedCopy) {
    const FailedPush& c = GetParam();
    prepare(7, "A B C", c.position, c.mode, 1);
    std::size_t freed = fake_heap().freed;
    fake_heap().fail_next = 1;
    EXPECT_EQ(0, push(7, "D"));
    EXPECT_EQ(c.log, take_log());
    EXPECT_EQ(describe(c.after), describe(observe(7)));
    EXPECT_EQ(freed + 2 - static_cast<std::size_t>(c.position), fake_heap().freed);
    EXPECT_EQ(0, fake_heap().fail_next);
    EXPECT_TRUE(fake_host().calls.empty());

    // The history is whole: the next push records where the failed one would have.
    EXPECT_EQ(1, push(7, "E"));
    EXPECT_EQ(c.position + 1, history(7).position);
    EXPECT_EQ(MODE_RECORDED, history(7).mode);
}

const FailedPush failed_pushes[] = {
    {"on_the_newest", 2, MODE_RECORDED, "",
     {"A B C", 2, MODE_RECORDED, 1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"after_a_redo", 2, MODE_REDONE, "",
     {"A B C", 2, MODE_REDONE, 1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"after_steps_back", 0, MODE_STEPPED, "delete 2; delete 1",
     {"A", 0, MODE_STEPPED, 1, UNDO_STATE_NONE, "1 A*"}},
    {"after_a_return", 1, MODE_RETURNED, "delete 2",
     {"A B", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"after_a_jump_to_a_visible_newest", 1, MODE_AT_LATEST, "delete 2",
     {"A B", 1, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
    // The hidden snapshot went with the redo tail: the history stops claiming one.
    {"after_an_undo", 1, MODE_UNDONE, "delete 2",
     {"A B", 1, MODE_REDONE, 1, UNDO_STATE_UNDO, "1 A | 2 B*"}},
    {"stepped_while_hidden", 0, MODE_STEPPED | MODE_UNDONE, "delete 2; delete 1",
     {"A", 0, MODE_STEPPED, 1, UNDO_STATE_NONE, "1 A*"}},
    {"returned_while_hidden", 1, MODE_RETURNED | MODE_UNDONE, "delete 2",
     {"A B", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"jumped_while_hidden", 1, MODE_AT_LATEST | MODE_UNDONE, "delete 2",
     {"A B", 1, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
};

INSTANTIATE_TEST_SUITE_P(Push, AllocationFailureTest, ::testing::ValuesIn(failed_pushes),
                         [](const auto& info) { return std::string(info.param.name); });

using FirstPushFailureTest = EngineTest;

TEST_F(FirstPushFailureTest, LeavesTheHistoryFresh) {
    register_file(7);
    kiv_switch(7);
    take_log();
    fake_heap().fail_next = 1;
    EXPECT_EQ(0, push(7, "A"));
    EXPECT_EQ("", take_log());
    EXPECT_STATE(7, {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""});
    EXPECT_EQ(0u, fake_heap().live);
    EXPECT_EQ(1, push(7, "A"));
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
}

TEST_F(FirstPushFailureTest, EachFailureRefusesOnePush) {
    register_file(7);
    fake_heap().fail_next = 2;
    EXPECT_EQ(0, push(7, "A"));
    EXPECT_EQ(0, push(7, "B"));
    EXPECT_EQ(1, push(7, "C"));
    EXPECT_EQ("C", observe(7).snapshots);
}

}  // namespace
}  // namespace kiv::test
