// kiv_push and kiv_deletelast.
#include "engine_test.h"

#include <cstdlib>

#include "clock.h"

namespace kiv::test {
namespace {

using RecordingTest = EngineTest;

TEST_F(RecordingTest, FirstPushMakesOneMarkedRow) {
    register_file(7);
    kiv_switch(7);
    // Empties the log of what the switch wrote, so the next take_log holds the push's panel calls
    // alone.
    take_log();
    EXPECT_EQ(1, push(7, "A"));
    EXPECT_EQ("insert 0; mark 0; texts 0 A", take_log());
    // The fields are the operations in order, the position, the mode, the saved position, the undo
    // state and the panel's rows. Rows are numbered from 1 and positions from 0, so position 0 is
    // the starred row "1 A*".
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
    EXPECT_EQ(data_of("A").size(), history(7).snapshots[0].size());
}

// Each snapshot keeps the time it was recorded, which the panel shows in
// the row's tip; the clock is the library's, here a test's own.
std::int64_t test_now = 0;
// Reads a plain variable, so a test moves time by assigning test_now before a push.
std::int64_t test_clock() { return test_now; }

TEST_F(RecordingTest, EachSnapshotKeepsTheTimeItWasRecorded) {
    set_clock(test_clock);
    register_file(7);
    test_now = 1000;
    ASSERT_EQ(1, push(7, "A"));
    test_now = 2000;
    ASSERT_EQ(1, push(7, "B"));
    ASSERT_EQ(1, kiv_undo(7));  // B hidden, then back: it keeps its time
    test_now = 3000;
    ASSERT_EQ(1, kiv_undo(7));
    EXPECT_EQ(1000, history(7).snapshots[0].recorded);
    EXPECT_EQ(2000, history(7).snapshots[1].recorded);
    set_clock(nullptr);
    // Read before the push and again after it, the system's clock brackets the recorded time.
    // Equality is allowed, since all three readings may fall in the same tick.
    std::int64_t before = system_time();
    ASSERT_EQ(1, push(7, "C"));
    EXPECT_LE(before, history(7).snapshots[2].recorded) << "the system's clock again";
    EXPECT_LE(history(7).snapshots[2].recorded, system_time());
}

TEST_F(RecordingTest, PushCopiesTheHostBlockWhichTheHostMayFreeAtOnce) {
    register_file(7);
    // The explicit length keeps the bytes after the embedded NUL; built from the literal alone,
    // the string would stop at "bin".
    ASSERT_EQ(1, push_bytes(7, "A", std::string("bin\0ary", 7)));
    // push_bytes scribbled over its block and freed it before this point.
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ(std::string("bin\0ary", 7), fake_host().calls.back().data);
    EXPECT_EQ(7u, fake_host().calls.back().fourth);
    // The one live block is the library's own copy: the retrieve leaves nothing extra behind.
    EXPECT_EQ(1u, fake_heap().live);
}

TEST_F(RecordingTest, PushAfterTwoStepsBackThrowsTheRedoTailAwayNewestFirst) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_backward(7));
    ASSERT_EQ(1, kiv_backward(7));
    take_log();
    std::size_t freed = fake_heap().freed;
    EXPECT_EQ(1, push(7, "D"));
    // Row 2 goes before row 1 because deleting row 1 first would move C up into its place, and the
    // second delete would then miss it.
    EXPECT_EQ("delete 2; delete 1; insert 1; mark 1; texts 1 D", take_log());
    EXPECT_STATE(7, {"A D", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 D*"});
    // B and C made up the redo tail, one block each; A and D are the two that stay live.
    EXPECT_EQ(freed + 2, fake_heap().freed);
    EXPECT_EQ(2u, fake_heap().live);
}

TEST_F(RecordingTest, PushOnTheNewestThrowsNothingAway) {
    register_file(7);
    record(7, "A B");
    kiv_switch(7);
    take_log();
    EXPECT_EQ(1, push(7, "C"));
    EXPECT_EQ("insert 2; mark 2; texts 2 C", take_log());
    EXPECT_EQ(0u, fake_heap().freed);
}

TEST_F(RecordingTest, PushAfterAnUndoReplacesTheHiddenSnapshot) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    // C was just recorded, so the undo hides it: the position drops to 1 while the history still
    // holds three snapshots.
    ASSERT_EQ(1, kiv_undo(7));
    take_log();
    EXPECT_EQ(1, push(7, "D"));
    // The hidden snapshot has no row, so deleting its row removes nothing.
    EXPECT_EQ("delete 2; insert 2; mark 2; texts 2 D", take_log());
    EXPECT_STATE(7, {"A B D", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 D*"});
    EXPECT_EQ(3u, fake_heap().live);
}

TEST_F(RecordingTest, PushKeepsTheSavedPositionAndClearsTheWholeMode) {
    // After the operations come the position, the mode and the saved position. Starting at A makes
    // B and C a redo tail that the push drops.
    FileHistory& h = prepare(7, "A B C", 0, MODE_AT_LATEST | MODE_UNDONE, 2);
    EXPECT_EQ(1, push(7, "D"));
    // Compared as a whole value rather than bit by bit, so a leftover MODE_AT_LATEST or
    // MODE_UNDONE would fail here.
    EXPECT_EQ(MODE_RECORDED, h.mode);
    // The history is now A D with positions 0 and 1, so the kept 2 lies past its end. A push does
    // not adjust this field.
    EXPECT_EQ(2, h.saved_position);
}

TEST_F(RecordingTest, PushOnAnotherFileThanTheShownOneLeavesThePanelAlone) {
    register_file(1, "C:\\a.txt");
    register_file(2, "C:\\b.txt");
    record(1, "A1 A2 A3 A4 A5");
    record(2, "B1 B2 B3 B4");
    ASSERT_EQ(1, kiv_backward(2));
    ASSERT_EQ(1, kiv_backward(2));
    ASSERT_EQ(1, kiv_backward(2));  // B at position 0, redo tail 3, 2, 1
    kiv_switch(1);
    take_log();
    EXPECT_EQ(1, push(2, "B5"));
    // Three redo snapshots of file 2 were dropped and one was added, yet none of it is logged,
    // because the rows on show belong to file 1.
    EXPECT_EQ("", take_log());
    EXPECT_EQ("a.txt", fake_panel().title);
    const char* rows = "1 A1 | 2 A2 | 3 A3 | 4 A4 | 5 A5*";
    EXPECT_STATE(1, {"A1 A2 A3 A4 A5", 4, MODE_RECORDED, -1, UNDO_STATE_UNDO, rows});
    // The rows expected here are file 1's again: there is one panel, and it keeps showing file 1
    // whichever history is checked.
    EXPECT_STATE(2, {"B1 B5", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, rows});
    kiv_switch(2);
    EXPECT_EQ("1 B1 | 2 B5*", panel_rows());
}

TEST_F(RecordingTest, OnlyAPushOnTheShownFileHasThePanelLookAtItsRows) {
    register_file(1, "C:\\a.txt");
    register_file(2, "C:\\b.txt");
    record(1, "A1");
    record(2, "B1");
    kiv_switch(1);
    struct Case {
        unsigned id;
        int batches;
    };
    for (Case c : {Case{2, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.id);
        // The panel's batch count runs on across the cases, so each push is judged by the
        // difference it makes.
        const int before = fake_panel().batches;
        EXPECT_EQ(1, push(c.id, "X"));
        EXPECT_EQ(c.batches, fake_panel().batches - before);
    }
}

TEST_F(RecordingTest, RefusedPushesChangeNothing) {
    register_file(7);
    record(7, "A B");
    // Leaves B as a redo tail. A push that dropped the tail before checking its arguments would
    // then show up as a changed dump.
    ASSERT_EQ(1, kiv_backward(7));
    kiv_switch(7);
    take_log();
    // Comes from the C runtime and not from the fake heap, so the library has to refuse it as a
    // block it cannot size.
    void* foreign = std::malloc(16);
    void* known = fake_heap_block(16, "0123456789abcdef");
    struct Case {
        const char* name;
        unsigned id;
        void* block;
    };
    const Case cases[] = {
        {"null block", 7, nullptr},
        {"zero-size block", 7, fake_heap_block(0)},
        {"unregistered id", 8, known},
        {"block from another heap", 7, foreign},
        {"pointer into a block", 7, static_cast<char*>(known) + 1},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so that one failing case does not make the following ones fail
        // too.
        std::string before = dump_library();
        EXPECT_EQ(0, kiv_push(c.id, "X", c.block)) << c.name;
        EXPECT_EQ(before, dump_library()) << c.name;
        EXPECT_EQ("", take_log()) << c.name;
    }
    std::free(foreign);
}

TEST_F(RecordingTest, PushWithoutAListRecordsNothing) {
    release_all_histories();
    void* block = fake_heap_block(4, "abcd");
    EXPECT_EQ(0, kiv_push(7, "A", block));
    EXPECT_EQ("", take_log());
    // The host's own block does not count here, so zero means that the library copied nothing
    // before it refused.
    EXPECT_EQ(0u, fake_heap().allocated);
}

TEST_F(RecordingTest, PushWithoutAPanelRecordsAndALaterSwitchShowsIt) {
    fake_panel().exists = false;
    register_file(7);
    record(7, "A B C");
    EXPECT_EQ("", take_log());
    EXPECT_EQ(3, history(7).count());
    // The rows were never sent while the panel was missing; the switch builds them from the
    // history, which was recorded all the same.
    fake_panel().exists = true;
    kiv_switch(7);
    EXPECT_EQ("1 A | 2 B | 3 C*", panel_rows());
}

TEST_F(RecordingTest, PushIgnoresTheRestoreCallback) {
    // The third argument is the restore callback. Recording only copies data in and never calls
    // the host back, so a null one makes no difference.
    register_file(7, DEFAULT_PATH, nullptr, nullptr);
    kiv_switch(7);
    record(7, "A B");
    EXPECT_STATE(7, {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"});
}

TEST_F(RecordingTest, PushWithAnEmptyOperationShowsAnEmptyText) {
    register_file(7);
    kiv_switch(7);
    ASSERT_EQ(1, push(7, ""));
    EXPECT_EQ("1 *", panel_rows());
    // EXPECT_STREQ tells a null pointer from an empty string, so the operation must be stored as a
    // real, empty text.
    EXPECT_STREQ("", history(7).snapshots[0].operation);
}

TEST_F(RecordingTest, DeleteLastLeavesTheOnlySnapshotAndAnEmptyHistoryAlone) {
    register_file(7);
    kiv_switch(7);
    take_log();
    kiv_deletelast(7);
    EXPECT_STATE(7, {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""});
    record(7, "A");
    take_log();
    kiv_deletelast(7);
    // Id 8 is not registered; the empty log below covers this call as well as the one on the only
    // snapshot.
    kiv_deletelast(8);
    EXPECT_EQ("", take_log());
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
    EXPECT_TRUE(fake_host().calls.empty());
}

TEST_F(RecordingTest, DeleteLastOfTheCurrentNewestRestoresThePreviousBeforeDeletingItsRow) {
    register_file(7);
    record(7, "A B");
    kiv_switch(7);
    take_log();
    // The hook runs while the restore callback does, which is the one moment when history and
    // panel disagree. Code called from a restore must not take the panel's row count for the
    // history's.
    fake_host().inside = [](const HostCall&) {
        // The snapshot is gone and the position moved, the row is still there.
        EXPECT_EQ(1, history(7).count());
        EXPECT_EQ(0, history(7).position);
        EXPECT_EQ("1 A | 2 B*", panel_rows());
    };
    kiv_deletelast(7);
    EXPECT_EQ("restore 7 A; delete 1; mark 0", take_log());
    EXPECT_EQ(data_of("A"), fake_host().calls.back().data);
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
}

TEST_F(RecordingTest, DeleteLastAfterAStepBackKeepsThePosition) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    ASSERT_EQ(1, kiv_backward(7));
    take_log();
    // The step back has already called the host, so its call is dropped here for the check below
    // to see only kiv_deletelast.
    fake_host().calls.clear();
    kiv_deletelast(7);
    // C was not the current snapshot, so the host's document stays right and no restore is needed;
    // the row goes and B is marked again.
    EXPECT_EQ("delete 2; mark 1", take_log());
    EXPECT_TRUE(fake_host().calls.empty());
    EXPECT_STATE(7, {"A B", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"});
}

TEST_F(RecordingTest, RepeatedDeleteLastStopsAtOneSnapshot) {
    register_file(7);
    record(7, "A B C D");
    kiv_switch(7);
    take_log();
    // Four snapshots allow three deletions, D, C and B. The last two calls find a single snapshot
    // and log nothing, hence three groups in the log.
    for (int i = 0; i < 5; ++i) kiv_deletelast(7);
    EXPECT_EQ("restore 7 C; delete 3; mark 2; restore 7 B; delete 2; mark 1; restore 7 A; delete 1; mark 0",
              take_log());
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
    EXPECT_EQ(1u, fake_heap().live);
}

TEST_F(RecordingTest, DeleteLastKeepsTheSavedPositionThatNamedTheRemovedSnapshot) {
    prepare(7, "A B C", 2, MODE_AT_LATEST, 2);
    kiv_deletelast(7);
    // The saved position stays 2 although only positions 0 and 1 are left, and it still decides
    // the undo state.
    EXPECT_STATE(7, {"A B", 1, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B*"});
}

TEST_F(RecordingTest, DeleteLastWithoutRestoreStillStepsBack) {
    prepare(7, "A B", 1, MODE_RECORDED, -1, nullptr);
    kiv_deletelast(7);
    // With a null restore callback there is no host call to log, but the snapshot and its row go
    // and the position moves to A.
    EXPECT_EQ("delete 1; mark 0", take_log());
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
}

TEST_F(RecordingTest, DeleteLastIgnoresARefusingHost) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    // The host now answers 0 to every restore. The deletion is not rolled back: C stays gone and
    // the position stays on B.
    fake_host().answer = 0;
    kiv_deletelast(7);
    EXPECT_EQ("restore 7 B; delete 2; mark 1", take_log());
    EXPECT_STATE(7, {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"});
}

TEST_F(RecordingTest, DeleteLastOnAnotherFileLeavesTheShownListAlone) {
    register_file(1);
    register_file(2);
    record(2, "B1 B2");
    kiv_switch(1);
    record(1, "A1 A2 A3");
    take_log();
    kiv_deletelast(2);
    // The host must still be given B1, since file 2's current snapshot went; only the panel calls
    // are left out for a file that is not shown.
    EXPECT_EQ("restore 2 B1", take_log());
    EXPECT_EQ("1 A1 | 2 A2 | 3 A3*", panel_rows());
}

}  // namespace
}  // namespace kiv::test
