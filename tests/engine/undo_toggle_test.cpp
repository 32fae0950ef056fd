// The undo toggle through its ordinary cycles and the edge cases around them.
#include "engine_test.h"

#include "panel_actions.h"

namespace kiv::test {
namespace {

using UndoToggleTest = EngineTest;

// Walks undo, redo and undo again over three snapshots. The expected state lists the stored
// snapshots, the position, the mode, the saved position (-1 while there is none), the state code
// and the panel rows, with a star on the marked one. Positions and log indices count from 0 but
// row labels from 1, so "delete 2" removes the row "3 C".
TEST_F(UndoToggleTest, UndoAndRedoOfTheNewest) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    // Empties the log, so that the next comparison holds only what the toggle itself causes.
    take_log();
    EXPECT_EQ(UNDO_STATE_UNDO, kiv_undo_state(7));

    // This check runs while the host is being called, which pins down what a host would see if it
    // asked kiv for its state from inside its restore callback.
    fake_host().inside = [](const HostCall&) {
        // The row is gone, the mark not yet moved, the mode not yet set.
        EXPECT_STATE(7, {"A B C", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B"});
    };
    EXPECT_EQ(1, kiv_undo(7));
    // Undo calls the host between two panel changes, while the redo below finishes the panel
    // first. C stays stored and only its row goes, which is what makes the redo possible.
    EXPECT_EQ("delete 2; restore 7 B; mark 1", take_log());
    EXPECT_EQ(data_of("B"), fake_host().calls.back().data);
    EXPECT_STATE(7, {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"});

    fake_host().inside = [](const HostCall&) {
        // Inserted, marked and written before the host is called.
        EXPECT_STATE(7, {"A B C", 2, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B | 3 C*"});
    };
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("insert 2; mark 2; texts 2 C; restore 7 C", take_log());
    EXPECT_EQ(data_of("C"), fake_host().calls.back().data);
    EXPECT_STATE(7, {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"});

    // The check set above describes a redo in progress with three rows and would fail inside this
    // undo.
    fake_host().inside = nullptr;
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("delete 2; restore 7 B; mark 1", take_log());
    EXPECT_STATE(7, {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"});
}

// Undo needs an earlier snapshot to restore. With only A stored the toggle returns 0 and neither
// the panel nor the host is touched.
TEST_F(UndoToggleTest, OneSnapshotGivesNothingToToggle) {
    register_file(7);
    record(7, "A");
    take_log();
    EXPECT_EQ(UNDO_STATE_NONE, kiv_undo_state(7));
    EXPECT_EQ(0, kiv_undo(7));
    EXPECT_EQ("", take_log());
    EXPECT_TRUE(fake_host().calls.empty());
}

// For undo and redo the host's answer changes neither the result nor the mode. A jump differs: it
// passes a refusal on as 0, see JumpRefusedByTheHostKeepsItsChanges.
TEST_F(UndoToggleTest, UndoAndRedoIgnoreARefusingHost) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    fake_host().answer = 0;
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ(MODE_UNDONE, history(7).mode);
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ(MODE_REDONE, history(7).mode);
}

TEST_F(UndoToggleTest, PushAfterAnUndoDropsTheHiddenSnapshot) {
    register_file(7);
    record(7, "A B C");
    ASSERT_EQ(1, kiv_undo(7));
    // The panel is switched to the file only after the undo, so its rows are listed with C already
    // hidden.
    kiv_switch(7);
    EXPECT_EQ("1 A | 2 B*", panel_rows());
    ASSERT_EQ(1, push(7, "D"));
    // D takes the place of the hidden C at index 2, giving A B D and not A B C D, and the mode
    // returns to MODE_RECORDED, so there is no redo left.
    EXPECT_STATE(7, {"A B D", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 D*"});
}

// After stepping back, the toggle swaps between the last snapshot and the position it left. Here
// that is 2, saved by the first jump, so the toggles go 2, 4, 2, 4.
TEST_F(UndoToggleTest, JumpBetweenTheLatestAndTheSavedPosition) {
    register_file(7);
    record(7, "A B C D E");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_backward(7));
    ASSERT_EQ(1, kiv_backward(7));
    take_log();
    EXPECT_STATE(7, {"A B C D E", 2, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C* | 4 D | 5 E"});

    // Unlike undo, a jump has its position, mode, saved position and mark in place before the host
    // is called.
    fake_host().inside = [](const HostCall&) {
        EXPECT_STATE(7, {"A B C D E", 4, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C | 4 D | 5 E*"});
    };
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 4; restore 7 E", take_log());
    EXPECT_STATE(7, {"A B C D E", 4, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C | 4 D | 5 E*"});

    fake_host().inside = nullptr;
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 2; restore 7 C", take_log());
    // The saved position stays at 2 after the return, and the next toggle jumps to 4 again.
    EXPECT_STATE(7, {"A B C D E", 2, MODE_RETURNED, 2, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C* | 4 D | 5 E"});

    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 4; restore 7 E", take_log());
    EXPECT_STATE(7, {"A B C D E", 4, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C | 4 D | 5 E*"});
}

// With C hidden by an undo, the latest snapshot a jump can reach is B at index 1. MODE_UNDONE
// stays set beside each jump mode and keeps C out of the panel.
TEST_F(UndoToggleTest, JumpsKeepTheNewestHidden) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_undo(7));
    ASSERT_EQ(1, kiv_backward(7));
    take_log();
    EXPECT_STATE(7, {"A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"});
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 1; restore 7 B", take_log());
    EXPECT_STATE(7, {"A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0, UNDO_STATE_TO_SAVED, "1 A | 2 B*"});
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 0; restore 7 A", take_log());
    EXPECT_STATE(7, {"A B C", 0, MODE_RETURNED | MODE_UNDONE, 0, UNDO_STATE_TO_LATEST, "1 A* | 2 B"});
    // An odd number of further toggles from position 0 goes 1, 0, 1, 0, 1 and so ends on the
    // latest visible snapshot.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(1, kiv_undo(7));
    EXPECT_EQ("1 A | 2 B*", panel_rows()) << "the hidden row never comes back through jumps";
    EXPECT_EQ(MODE_AT_LATEST | MODE_UNDONE, history(7).mode);
    // C is still stored at index 2, but a hidden snapshot does not count as a step forward.
    EXPECT_EQ(0, kiv_can_forward(7));
}

// Clicking the current row still sets MODE_STEPPED. The toggle then starts and ends at position 2,
// so only the mode and the saved position change, with no new mark and no restore.
TEST_F(UndoToggleTest, JumpFromTheNewestAfterAClickNeedsNoRestore) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    ASSERT_EQ(1, jump_to_row(2));
    take_log();
    EXPECT_STATE(7, {"A B C", 2, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"});
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("", take_log());
    EXPECT_STATE(7, {"A B C", 2, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"});
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("", take_log());
    EXPECT_STATE(7, {"A B C", 2, MODE_RETURNED, 2, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"});
    EXPECT_TRUE(fake_host().calls.empty());
}

// Start and target are both position 1 here, as they were both 2 in the test above, but with C
// hidden each toggle still marks the row and calls the host.
TEST_F(UndoToggleTest, JumpOnTheNewestVisibleWhileHiddenRestoresEachTime) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_undo(7));
    ASSERT_EQ(1, jump_to_row(1));
    take_log();
    EXPECT_STATE(7, {"A B C", 1, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"});
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 1; restore 7 B", take_log());
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("mark 1; restore 7 B", take_log());
    EXPECT_STATE(7, {"A B C", 1, MODE_RETURNED | MODE_UNDONE, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"});
}

// The state code and the toggle can disagree: one snapshot reports UNDO_STATE_NONE, yet in
// MODE_STEPPED kiv_undo returns 1 and moves on to MODE_AT_LATEST.
TEST_F(UndoToggleTest, SingleSnapshotAfterAClickJumpsWithoutACode) {
    register_file(7);
    record(7, "A");
    kiv_switch(7);
    ASSERT_EQ(1, jump_to_row(0));
    take_log();
    EXPECT_STATE(7, {"A", 0, MODE_STEPPED, -1, UNDO_STATE_NONE, "1 A*"});
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ("", take_log());
    EXPECT_STATE(7, {"A", 0, MODE_AT_LATEST, 0, UNDO_STATE_NONE, "1 A*"});
}

// The jump from 0 to 2 is complete before the host answers. A refusal turns the result into 0 but
// rolls nothing back, and 0 remains saved for the way back.
TEST_F(UndoToggleTest, JumpRefusedByTheHostKeepsItsChanges) {
    prepare(7, "A B C", 0, MODE_STEPPED);
    fake_host().answer = 0;
    EXPECT_EQ(0, kiv_undo(7));
    EXPECT_EQ("mark 2; restore 7 C", take_log());
    EXPECT_STATE(7, {"A B C", 2, MODE_AT_LATEST, 0, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"});
}

TEST_F(UndoToggleTest, SavedPositionDeletedSinceTheJumpIsNotReturnedTo) {
    register_file(7);
    record(7, "A B C D E");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_backward(7));
    ASSERT_EQ(1, kiv_undo(7));  // jump from 3 to 4
    EXPECT_STATE(7, {"A B C D E", 4, MODE_AT_LATEST, 3, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C | 4 D | 5 E*"});
    // Two deletions leave indices 0 to 2 and pull the position from 4 to 2, while the saved
    // position stays at 3, now past the end.
    kiv_deletelast(7);
    kiv_deletelast(7);
    take_log();
    EXPECT_STATE(7, {"A B C", 2, MODE_AT_LATEST, 3, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"});
    EXPECT_EQ(1, kiv_undo(7));
    // The toggle restores the latest snapshot again and stays in MODE_AT_LATEST instead of moving
    // to MODE_RETURNED.
    EXPECT_EQ("mark 2; restore 7 C", take_log());
    EXPECT_STATE(7, {"A B C", 2, MODE_AT_LATEST, 3, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"});
}

// Two records share id 7. The older one is empty and decides both answers, although the newer one
// has three snapshots and could be undone.
TEST_F(UndoToggleTest, AFreshOlderRecordIsTheOneTheToggleAndItsStateSee) {
    register_file(7);
    register_file(7);
    FileHistory& newer = record_at(1);
    // Record into the newer one by hand: pushes go to the older.
    for (const char* op : {"A", "B", "C"}) append_snapshot(newer, op);
    newer.position = 2;
    newer.mode = MODE_RECORDED;
    std::string before = dump_library();
    EXPECT_EQ(UNDO_STATE_NONE, kiv_undo_state(7));
    EXPECT_EQ(0, kiv_undo(7));
    EXPECT_EQ(before, dump_library()) << "the newer registration is never toggled";
}

TEST_F(UndoToggleTest, AFailedEndingReturnsZeroAndLeavesANewerRecordWithTheId) {
    register_file(7);
    register_file(7);
    FileHistory& older = record_at(0);
    FileHistory& newer = record_at(1);
    record(7, "A B C");  // into the older
    older.position = 0;
    // Both records are set to MODE_STEPPED at position 0, so a toggle that went on to the newer
    // one would visibly move it.
    older.mode = MODE_STEPPED;
    for (const char* op : {"X", "Y"}) append_snapshot(newer, op);
    newer.position = 0;
    newer.mode = MODE_STEPPED;
    kiv_switch(7);
    take_log();
    // Only the newer record's fields are compared, since the jump is meant to change the older
    // one.
    const std::string shadow = record_fields(newer);
    fake_host().answers = {0};
    EXPECT_EQ(0, kiv_undo(7));
    EXPECT_EQ("mark 2; restore 7 C", take_log());
    EXPECT_EQ(2, older.position);
    EXPECT_EQ(MODE_AT_LATEST, older.mode);
    EXPECT_EQ(shadow, record_fields(newer));
}

// Each case gives the older record a different reason to return 0, while the newer one, at
// position 1 of two snapshots, is ready for an undo. Falling through to it would change the dump.
TEST_F(UndoToggleTest, ARefusingOlderRecordEndsTheVisit) {
    struct Case {
        const char* name;
        bool restore;
        int position;
        std::uint32_t mode;
    };
    const Case cases[] = {
        {"no restore callback", false, 2, MODE_RECORDED},
        {"undo at position 0", true, 0, MODE_RECORDED},
        {"redo with nothing beyond", true, 2, MODE_UNDONE},
        {"jump with no visible snapshot", true, 0, MODE_STEPPED | MODE_UNDONE},
    };
    // Records of earlier cases stay in the list, so each case takes a new id and finds its pair as
    // the last two records.
    unsigned id = 1;
    for (const Case& c : cases) {
        register_file(id, DEFAULT_PATH, c.restore ? host_restore : nullptr);
        register_file(id);
        FileHistory& older = record_at(records() - 2);
        FileHistory& newer = record_at(records() - 1);
        // The first letter of the name picks the data: the jump case needs a single snapshot,
        // which MODE_UNDONE then hides, leaving none visible. Keep this in mind when renaming a
        // case.
        record(id, c.name[0] == 'j' ? "A" : "A B C");
        // Set after recording, because record() leaves its own position and mode behind.
        older.position = c.position;
        older.mode = c.mode;
        for (const char* op : {"X", "Y"}) append_snapshot(newer, op);
        newer.position = 1;
        newer.mode = MODE_RECORDED;
        take_log();
        std::string before = dump_library();
        EXPECT_EQ(0, kiv_undo(id)) << c.name;
        EXPECT_EQ(before, dump_library()) << c.name << ": the newer record is not toggled";
        ++id;
    }
}

// The state code depends on snapshots and mode, not on the callback, so it names an action that
// kiv_undo then declines with 0, leaving the library unchanged.
TEST_F(UndoToggleTest, WithoutRestoreTheToggleDoesNothingButStillReports) {
    struct Case {
        int position;
        std::uint32_t mode;
        int code;
    };
    const Case cases[] = {
        {2, MODE_RECORDED, UNDO_STATE_UNDO},
        {1, MODE_UNDONE, UNDO_STATE_REDO},
        {0, MODE_STEPPED, UNDO_STATE_TO_LATEST},
        {2, MODE_AT_LATEST, UNDO_STATE_TO_SAVED},
    };
    unsigned id = 1;
    for (const Case& c : cases) {
        prepare(id, "A B C", c.position, c.mode, 0, nullptr);
        std::string before = dump_library();
        EXPECT_EQ(c.code, kiv_undo_state(id));
        EXPECT_EQ(0, kiv_undo(id));
        EXPECT_EQ(before, dump_library());
        EXPECT_EQ("", take_log());
        ++id;
    }
}

TEST_F(UndoToggleTest, NothingToToggleWithoutAListOrARecord) {
    EXPECT_EQ(0, kiv_undo(7));
    EXPECT_EQ(UNDO_STATE_NONE, kiv_undo_state(7));
    // The first pair of calls finds no record for the id; the second runs after the histories
    // themselves are released.
    release_all_histories();
    EXPECT_EQ(0, kiv_undo(7));
    EXPECT_EQ(UNDO_STATE_NONE, kiv_undo_state(7));
}

// The count is decisive before the mode: each of these modes yields a code other than
// UNDO_STATE_NONE with three snapshots, as the next test shows.
TEST_F(UndoToggleTest, StateCodesNeedTwoSnapshots) {
    const std::uint32_t modes[] = {MODE_RECORDED, MODE_REDONE, MODE_UNDONE, MODE_STEPPED,
                                   MODE_STEPPED | MODE_UNDONE, MODE_RETURNED, MODE_AT_LATEST};
    unsigned id = 1;
    for (std::uint32_t mode : modes) {
        prepare(id, "A", 0, mode);
        EXPECT_EQ(UNDO_STATE_NONE, kiv_undo_state(id)) << std::hex << mode;
        ++id;
    }
}

TEST_F(UndoToggleTest, StateCodeByMode) {
    struct Case {
        std::uint32_t mode;
        int code;
    };
    // MODE_UNDONE alone means redo, but combined with a jump mode it does not affect the code. The
    // last three values match none of the handled modes and give UNDO_STATE_NONE.
    const Case cases[] = {
        {MODE_FRESH, UNDO_STATE_NONE},
        {MODE_RECORDED, UNDO_STATE_UNDO},
        {MODE_REDONE, UNDO_STATE_UNDO},
        {MODE_UNDONE, UNDO_STATE_REDO},
        {MODE_STEPPED, UNDO_STATE_TO_LATEST},
        {MODE_STEPPED | MODE_UNDONE, UNDO_STATE_TO_LATEST},
        {MODE_RETURNED, UNDO_STATE_TO_LATEST},
        {MODE_RETURNED | MODE_UNDONE, UNDO_STATE_TO_LATEST},
        {MODE_AT_LATEST, UNDO_STATE_TO_SAVED},
        {MODE_AT_LATEST | MODE_UNDONE, UNDO_STATE_TO_SAVED},
        {3, UNDO_STATE_NONE},
        {0x80000, UNDO_STATE_NONE},
        {0x30000, UNDO_STATE_NONE},
    };
    unsigned id = 1;
    for (const Case& c : cases) {
        prepare(id, "A B C", 1, c.mode);
        // Asking for the state must leave the library as it was, in the unhandled modes too.
        std::string before = dump_library();
        EXPECT_EQ(c.code, kiv_undo_state(id)) << std::hex << c.mode;
        EXPECT_EQ(before, dump_library());
        ++id;
    }
}

}  // namespace
}  // namespace kiv::test
