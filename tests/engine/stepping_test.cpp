// kiv_forward, kiv_backward, kiv_can_forward, kiv_can_backward, kiv_retrieve.
#include "engine_test.h"

namespace kiv::test {
namespace {

using SteppingTest = EngineTest;

// The answers of the five calls for one file id. Tests that expect refusal add the fields up and
// compare the sum with 0.
struct Answers {
    int can_forward, can_backward, forward, backward, retrieve;
};

Answers ask(unsigned id) {
    // The queries first: the steps may move the position.
    int can_forward = kiv_can_forward(id);
    int can_backward = kiv_can_backward(id);
    // A braced list is evaluated from left to right, so the forward step runs first, the backward
    // step starts where that one ended, and retrieve asks for the position both have left behind.
    return {can_forward, can_backward, kiv_forward(id), kiv_backward(id), kiv_retrieve(id)};
}

// Position -1 stands for no snapshot. Even retrieve must stop there, before the host is called.
TEST_F(SteppingTest, HistoryWithoutSnapshotsAnswersZeroEverywhere) {
    register_file(7);
    Answers a = ask(7);
    EXPECT_EQ(0, a.can_forward + a.can_backward + a.forward + a.backward + a.retrieve);
    EXPECT_TRUE(fake_host().calls.empty());
    EXPECT_STATE(7, {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""});
}

// An id can be unknown in two ways: it was never registered while another file was, or its history
// was released. The dump taken before the calls shows that asking for 8 leaves file 7 alone.
TEST_F(SteppingTest, UnregisteredIdAnswersZeroEverywhere) {
    register_file(7);
    record(7, "A B");
    std::string before = dump_library();
    Answers a = ask(8);
    EXPECT_EQ(0, a.can_forward + a.can_backward + a.forward + a.backward + a.retrieve);
    EXPECT_EQ(before, dump_library());
    release_all_histories();
    a = ask(7);
    EXPECT_EQ(0, a.can_forward + a.can_backward + a.forward + a.backward + a.retrieve);
}

// With one snapshot, position 0 is both the oldest and the newest, so neither step may reach the
// host. The single restore in the log therefore comes from retrieve, which also leaves the mark
// alone.
TEST_F(SteppingTest, OneSnapshotCannotStepButCanBeRetrieved) {
    register_file(7);
    kiv_switch(7);
    record(7, "A");
    take_log();
    Answers a = ask(7);
    EXPECT_EQ(0, a.can_forward + a.can_backward + a.forward + a.backward);
    EXPECT_EQ(1, a.retrieve);
    EXPECT_EQ("restore 7 A", take_log());
    // A refused retrieve reports 0 and leaves position, mode and mark as they were.
    fake_host().answer = 0;
    EXPECT_EQ(0, kiv_retrieve(7));
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
}

// Goes from position 2 to 1 and back. Each step restores first and marks afterwards, and reaching
// the newest again still leaves MODE_STEPPED, not the MODE_RECORDED it began with.
TEST_F(SteppingTest, BackwardThenForwardFromTheNewest) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    EXPECT_EQ(0, kiv_can_forward(7));
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ("restore 7 B; mark 1", take_log());
    EXPECT_EQ(data_of("B"), fake_host().calls.back().data);
    EXPECT_EQ(data_of("B").size(), fake_host().calls.back().fourth);
    EXPECT_STATE(7, {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"});
    EXPECT_EQ(1, kiv_can_forward(7));
    EXPECT_EQ(1, kiv_can_backward(7));
    EXPECT_EQ(1, kiv_forward(7));
    EXPECT_EQ("restore 7 C; mark 2", take_log());
    EXPECT_STATE(7, {"A B C", 2, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"});
}

TEST_F(SteppingTest, RestoreRunsWithThePositionMovedAndTheOldModeAndMark) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    // The callback looks at the history in the middle of the step: the position is already 1,
    // while the mode is still MODE_RECORDED and the mark is still on C. Code called from a restore
    // sees this mixed state.
    fake_host().inside = [](const HostCall&) {
        EXPECT_STATE(7, {"A B C", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"});
    };
    ASSERT_EQ(1, kiv_backward(7));
    // The second step needs its own expectation, because it starts from what the first one
    // completed: MODE_STEPPED with the mark on B.
    fake_host().inside = [](const HostCall&) {
        EXPECT_STATE(7, {"A B C", 2, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"});
    };
    ASSERT_EQ(1, kiv_forward(7));
}

// Undo hides C but keeps it in the history, so of three snapshots only positions 0 and 1 can be
// stepped onto. Forward is refused at 1, works again from 0, and is refused once more at 1.
TEST_F(SteppingTest, TheHiddenSnapshotIsNeverSteppedOnto) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_undo(7));
    take_log();
    EXPECT_EQ(0, kiv_can_forward(7));
    EXPECT_EQ(0, kiv_forward(7));
    EXPECT_EQ("", take_log());
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ("restore 7 A; mark 0", take_log());
    EXPECT_STATE(7, {"A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"});
    EXPECT_EQ(1, kiv_can_forward(7));
    EXPECT_EQ(1, kiv_forward(7));
    EXPECT_EQ("restore 7 B; mark 1", take_log());
    EXPECT_STATE(7, {"A B C", 1, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"});
    EXPECT_EQ(0, kiv_can_forward(7));
    EXPECT_EQ(0, kiv_forward(7));
}

TEST_F(SteppingTest, ACompletedStepKeepsOnlyTheHiddenState) {
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
    };
    // MODE_UNDONE is the one part that survives a step, since it says that the newest snapshot is
    // hidden. Whatever else was set gives way to MODE_STEPPED.
    const Case cases[] = {
        {MODE_FRESH, MODE_STEPPED},
        {MODE_RECORDED, MODE_STEPPED},
        {MODE_REDONE, MODE_STEPPED},
        {MODE_UNDONE, MODE_STEPPED | MODE_UNDONE},
        {MODE_STEPPED, MODE_STEPPED},
        {MODE_STEPPED | MODE_UNDONE, MODE_STEPPED | MODE_UNDONE},
        {MODE_RETURNED, MODE_STEPPED},
        {MODE_RETURNED | MODE_UNDONE, MODE_STEPPED | MODE_UNDONE},
        {MODE_AT_LATEST, MODE_STEPPED},
        {MODE_AT_LATEST | MODE_UNDONE, MODE_STEPPED | MODE_UNDONE},
    };
    unsigned id = 1;
    for (const Case& c : cases) {
        // Four snapshots, position 1: both steps possible, hidden or not.
        FileHistory& h = prepare(id, "A B C D", 1, c.before, 3);
        EXPECT_EQ(1, kiv_backward(id));
        EXPECT_EQ(c.after, h.mode) << std::hex << "backward from 0x" << c.before;
        // The backward step has replaced the mode, so it is set again to test forward from the
        // same start. The position is 0 by now, which leaves room to go forward even with D
        // hidden.
        h.mode = c.before;
        EXPECT_EQ(1, kiv_forward(id));
        EXPECT_EQ(c.after, h.mode) << std::hex << "forward from 0x" << c.before;
        EXPECT_EQ(3, h.saved_position);
        ++id;
    }
}

// The position moves before the host is asked and is not moved back on refusal: it is 1 while the
// mark stays on row A. The retrieve that follows hands out B, which shows that it goes by the
// position and not by the mark.
TEST_F(SteppingTest, ForwardRefusedByTheHostStaysMovedWithModeAndMarkAsBefore) {
    prepare(7, "A B C", 0, MODE_STEPPED);
    fake_host().answer = 0;
    EXPECT_EQ(0, kiv_forward(7));
    EXPECT_EQ("restore 7 B", take_log());
    EXPECT_STATE(7, {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"});
    fake_host().answer = 1;
    EXPECT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("restore 7 B", take_log());
    EXPECT_EQ(data_of("B"), fake_host().calls.back().data);
}

TEST_F(SteppingTest, ForwardRefusedFromTheRecordedCycleKeepsItsMode) {
    prepare(7, "A B C", 0, MODE_RECORDED);
    fake_host().answer = 0;
    EXPECT_EQ(0, kiv_forward(7));
    EXPECT_EQ(MODE_RECORDED, history(7).mode);
    EXPECT_EQ(1, history(7).position);
}

// Unlike forward, backward ignores the verdict: it returns 1 and sets mark and mode even when the
// host answers 0.
TEST_F(SteppingTest, BackwardCompletesWhateverTheHostSays) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    fake_host().answer = 0;
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ("restore 7 B; mark 1", take_log());
    EXPECT_STATE(7, {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"});
}

// With no callback the position goes 1, 2, 1, 0, yet each step returns 0, and the mark stays on
// row B where the setup put it. The can-step queries look only at the position, so they still
// answer 1.
TEST_F(SteppingTest, WithoutRestoreStepsMoveThePositionAndReturnZero) {
    prepare(7, "A B C", 1, MODE_RECORDED, -1, nullptr);
    EXPECT_EQ(1, kiv_can_forward(7));
    EXPECT_EQ(1, kiv_can_backward(7));
    EXPECT_EQ(0, kiv_forward(7));
    EXPECT_STATE(7, {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B* | 3 C"});
    EXPECT_EQ(0, kiv_backward(7));
    EXPECT_EQ(0, kiv_backward(7));
    EXPECT_STATE(7, {"A B C", 0, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B* | 3 C"});
    EXPECT_EQ(0, kiv_retrieve(7));
    EXPECT_EQ("", take_log());
}

// The panel shows one file at a time. Steps on file 2 reach the host but must not move the mark
// among the rows of file 1; the switch then marks the position file 2 has reached.
TEST_F(SteppingTest, AStepOnAnUnshownFileLeavesTheShownMark) {
    register_file(1);
    register_file(2);
    record(1, "A1 A2 A3 A4");
    record(2, "B1 B2 B3");
    kiv_switch(1);
    take_log();
    ASSERT_EQ(1, kiv_backward(2));
    EXPECT_EQ("restore 2 B2", take_log());
    EXPECT_EQ("1 A1 | 2 A2 | 3 A3 | 4 A4*", panel_rows());
    ASSERT_EQ(1, kiv_forward(2));
    EXPECT_EQ("restore 2 B3", take_log());
    EXPECT_EQ("1 A1 | 2 A2 | 3 A3 | 4 A4*", panel_rows());
    kiv_switch(2);
    EXPECT_EQ("1 B1 | 2 B2 | 3 B3*", panel_rows());
}

TEST_F(SteppingTest, RetrieveChangesNothingWhateverTheHostSays) {
    // A mode with two parts set and a saved position give the dump comparison something to lose if
    // retrieve wrote to the history.
    prepare(7, "A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0);
    for (int answer : {1, 0}) {
        fake_host().answer = answer;
        std::string before = dump_library();
        EXPECT_EQ(answer, kiv_retrieve(7));
        EXPECT_EQ("restore 7 B", take_log());
        EXPECT_EQ(before, dump_library());
    }
}

TEST_F(SteppingTest, RetrieveTurnsAnyNonzeroVerdictIntoOne) {
    prepare(7, "A", 0, MODE_RECORDED);
    fake_host().answer = -5;
    EXPECT_EQ(1, kiv_retrieve(7));
}

// The low word says that the newest is hidden, but here the newest is the only snapshot, so no
// position is left to step onto.
TEST_F(SteppingTest, OneSnapshotWithTheUndoneLowWordCannotStepForward) {
    // Only reachable by setting the fields: the engine never leaves this state.
    prepare(7, "A", 0, MODE_UNDONE);
    EXPECT_EQ(0, kiv_can_forward(7));
    EXPECT_EQ(0, kiv_forward(7));
    EXPECT_EQ("", take_log());
}

}  // namespace
}  // namespace kiv::test
