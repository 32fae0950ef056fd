// When the hidden newest snapshot is thrown away (kiv_deletelast, or kiv_push
// that discarded it with the redo tail and then could not allocate), the
// history stops claiming a hidden snapshot: MODE_UNDONE alone becomes
// MODE_REDONE, a high word with the low word MODE_UNDONE keeps its high word.
// Afterwards nothing may reach beyond the newest snapshot.
#include "engine_test.h"

#include "panel_actions.h"

namespace kiv::test {
namespace {

// Drives an engine history through the loss of its hidden snapshot and checks what undo, step,
// click and query calls can still reach. The table of HiddenGone cases fixes a starting position,
// mode and way of losing D, and SetUp plays that loss and redraws the list before each
// parameterized test. The tests then look at the same leftover history from different sides: its
// mode, stepping, the toggle and row clicks. Two plain tests at the end reach such states through
// ordinary calls instead of prepare. The history, the fake host and the fake panel are shared, so
// logs are emptied before a part is measured.
enum class Loss { delete_last, failed_push };

struct Press {
    int result;
    const char* log;
    State after;
};

struct HiddenGone {
    const char* name;
    int position;  // of "A B C D", D hidden
    // A high word may be combined with MODE_UNDONE here: MODE_STEPPED | MODE_UNDONE has to come
    // out as MODE_STEPPED, while plain MODE_UNDONE has to come out as MODE_REDONE.
    std::uint32_t mode;
    int saved;
    Loss loss;
    State left;  // after the loss, shown again with kiv_switch
    // The second press starts from the state the first one left, so the pair shows the toggle
    // going out and coming back.
    Press first, second;  // two presses of the toggle
};

// Test names carry the case; gtest need not print its bytes.
void PrintTo(const HiddenGone& c, std::ostream* out) { *out << c.name; }

class HiddenGoneTest : public EngineTest, public ::testing::WithParamInterface<HiddenGone> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const HiddenGone& c = GetParam();
        prepare(7, "A B C D", c.position, c.mode, c.saved);
        if (c.loss == Loss::delete_last) {
            kiv_deletelast(7);
        } else {
            // The allocation failure must be armed right before the push. The push still drops
            // everything after the position: from position 1 both C and D go and "A B" is left,
            // while from position 2 only D goes.
            fake_heap().fail_next = 1;
            ASSERT_EQ(0, push(7, "N"));
        }
        // Redraws the list from the history, so the rows compared later show what is stored now
        // and not what the loss happened to leave on the panel.
        kiv_switch(7);
        // Drops what prepare, the loss and the redraw logged; otherwise the first press would be
        // compared with a longer log.
        take_log();
        fake_host().calls.clear();
    }
    int newest() { return history(7).count() - 1; }
};

TEST_P(HiddenGoneTest, NoSnapshotIsHiddenAnyMore) {
    EXPECT_EQ(describe(GetParam().left), describe(observe(7)));
    EXPECT_NE(MODE_UNDONE, history(7).mode & MODE_LOW_MASK);
    // With a snapshot still hidden the list would be one row shorter than the history.
    EXPECT_EQ(history(7).count(), static_cast<int>(fake_panel().rows.size())) << "kiv_switch shows every snapshot";
}

TEST_P(HiddenGoneTest, StepsReachTheNewestAndNoFurther) {
    // Steps back until the engine answers 0 at the oldest snapshot, so the forward walk covers the
    // whole history whatever the case's starting position.
    while (kiv_backward(7)) {}
    ASSERT_EQ(0, history(7).position);
    for (int p = 0; p < newest(); ++p) {
        EXPECT_EQ(1, kiv_can_forward(7)) << "at " << p;
        ASSERT_EQ(1, kiv_forward(7)) << "at " << p;
    }
    EXPECT_EQ(newest(), history(7).position);
    EXPECT_EQ(0, kiv_can_forward(7));
    EXPECT_EQ(0, kiv_forward(7));
    EXPECT_EQ(newest(), history(7).position);
    // Stepping replaces the starting mode, so all cases end in the same one.
    EXPECT_EQ(MODE_STEPPED, history(7).mode);
    EXPECT_EQ(newest(), fake_panel().marked_row());
    for (const HostCall& call : fake_host().calls) EXPECT_EQ(data_of(call.operation), call.data);
}

TEST_P(HiddenGoneTest, CanForwardTellsWhetherANewerSnapshotExists) {
    // In stepped_deletelast the position is 1 and the newest is 2, so the answer is 1; in
    // stepped_failed_push both are 1, so it is 0.
    EXPECT_EQ(history(7).position < newest() ? 1 : 0, kiv_can_forward(7));
}

TEST_P(HiddenGoneTest, TheToggleStaysInsideTheSnapshots) {
    const HiddenGone& c = GetParam();
    for (const Press& press : {c.first, c.second}) {
        EXPECT_EQ(press.result, kiv_undo(7));
        // take_log also empties the log, so the second press is compared with its own entries
        // alone.
        EXPECT_EQ(press.log, take_log());
        EXPECT_EQ(describe(press.after), describe(observe(7)));
        EXPECT_LE(history(7).position, newest());
    }
    for (const HostCall& call : fake_host().calls) EXPECT_EQ(data_of(call.operation), call.data);
}

TEST_P(HiddenGoneTest, ClicksReachTheNewestAndNoFurther) {
    int count = history(7).count();
    std::string before = dump_library();
    // Row count is one past the last index, where the lost snapshot could have been. The click
    // answers 1 but must leave the library as it was.
    EXPECT_EQ(1, jump_to_row(count));
    EXPECT_EQ(before, dump_library());
    EXPECT_EQ(1, jump_to_row(count - 1));
    EXPECT_EQ(count - 1, history(7).position);
    // The mode becomes MODE_STEPPED even when the position was already the last row, as in the
    // at_latest cases.
    EXPECT_EQ(MODE_STEPPED, history(7).mode);
    EXPECT_EQ(count - 1, fake_panel().marked_row());
}

// In the undone cases the first press hides C and the second brings it back. In the others the
// presses swap between the newest snapshot and the saved position: stepped_deletelast goes from 1
// to 2 saving 1, then returns to 1. Where a failed push left "A B" with the position on B, both
// ends are row 1, so the log stays empty and just the mode and saved position change. The returned
// cases start with 0 saved, and the first press overwrites it with 1.
const HiddenGone cases[] = {
    {"undone_deletelast", 2, MODE_UNDONE, -1, Loss::delete_last,
     {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"},
     {1, "delete 2; restore 7 B; mark 1", {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"}},
     {1, "insert 2; mark 2; texts 2 C; restore 7 C",
      {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}}},
    {"undone_failed_push", 2, MODE_UNDONE, -1, Loss::failed_push,
     {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"},
     {1, "delete 2; restore 7 B; mark 1", {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"}},
     {1, "insert 2; mark 2; texts 2 C; restore 7 C",
      {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}}},
    {"stepped_deletelast", 1, MODE_STEPPED | MODE_UNDONE, -1, Loss::delete_last,
     {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"},
     {1, "mark 2; restore 7 C", {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
     {1, "mark 1; restore 7 B", {"A B C", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}}},
    {"stepped_failed_push", 1, MODE_STEPPED | MODE_UNDONE, -1, Loss::failed_push,
     {"A B", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"},
     {1, "", {"A B", 1, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
     {1, "", {"A B", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}}},
    {"returned_deletelast", 1, MODE_RETURNED | MODE_UNDONE, 0, Loss::delete_last,
     {"A B C", 1, MODE_RETURNED, 0, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"},
     {1, "mark 2; restore 7 C", {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
     {1, "mark 1; restore 7 B", {"A B C", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}}},
    {"returned_failed_push", 1, MODE_RETURNED | MODE_UNDONE, 0, Loss::failed_push,
     {"A B", 1, MODE_RETURNED, 0, UNDO_STATE_TO_LATEST, "1 A | 2 B*"},
     {1, "", {"A B", 1, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
     {1, "", {"A B", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}}},
    {"at_latest_deletelast", 2, MODE_AT_LATEST | MODE_UNDONE, 1, Loss::delete_last,
     {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"},
     {1, "mark 1; restore 7 B", {"A B C", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
     {1, "mark 2; restore 7 C", {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}}},
    {"at_latest_failed_push", 2, MODE_AT_LATEST | MODE_UNDONE, 1, Loss::failed_push,
     {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"},
     {1, "mark 1; restore 7 B", {"A B C", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
     {1, "mark 2; restore 7 C", {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}}},
};

INSTANTIATE_TEST_SUITE_P(Loss, HiddenGoneTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

using HiddenSnapshotTest = EngineTest;

TEST_F(HiddenSnapshotTest, TwoSnapshotsUndoneThenDeleteLastLeavesOneWithNothingToToggle) {
    register_file(7);
    kiv_switch(7);
    record(7, "A B");
    // Hides B and moves to A, so the deletion below removes a snapshot that has no row.
    ASSERT_EQ(1, kiv_undo(7));
    kiv_deletelast(7);
    EXPECT_STATE(7, {"A", 0, MODE_REDONE, -1, UNDO_STATE_NONE, "1 A*"});
    EXPECT_EQ(0, kiv_undo(7)) << "the undo at position 0 does nothing";
    EXPECT_EQ(0, kiv_can_forward(7));
    kiv_switch(7);
    EXPECT_EQ("1 A*", panel_rows());
}

// Arrives at the at_latest_deletelast state by real calls, which shows that the state prepare
// builds by hand can occur.
TEST_F(HiddenSnapshotTest, TheOrdinaryRoadFromAnUndoToAPushAndOn) {
    register_file(7);
    record(7, "A B C D");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_undo(7));      // D hidden
    ASSERT_EQ(1, kiv_backward(7));  // 0x10004 at B
    // The jump stops at C, the newest visible snapshot, and saves B's position 1; the later
    // toggles rely on that saved position.
    ASSERT_EQ(1, kiv_undo(7));      // jump to C, 0x40004
    kiv_deletelast(7);              // D gone
    take_log();
    EXPECT_STATE(7, {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"});
    ASSERT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 1; restore 7 B", take_log());
    ASSERT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 2; restore 7 C", take_log());
    EXPECT_EQ(0, kiv_can_forward(7));
}

}  // namespace
}  // namespace kiv::test
