// The engine side of the panel's commands: check-box click, Delete, Extract.
#include "engine_test.h"

#include <set>

#include "panel_actions.h"

namespace kiv::test {
namespace {

using PanelActionsTest = EngineTest;

// The selected rows as an owner-data list gives them: the next one after a row.
struct Selection {
    // Kept in ascending order, which next_selected needs to find the following row.
    std::set<int> rows;
    std::vector<int> asked;  // the rows asked after
};

// Returns the lowest selected row strictly above the given one, or -1 when none is left. With {4,
// 5} the questions 0, 4 and 5 give 4, 5 and -1. As the search begins after row 0, a selected row 0
// is never handed out.
int next_selected(void* context, int row) {
    auto* selection = static_cast<Selection*>(context);
    selection->asked.push_back(row);
    auto next = selection->rows.upper_bound(row);
    return next == selection->rows.end() ? -1 : *next;
}

void press_delete(Selection& selection) { delete_selected_rows(next_selected, &selection); }
// For lists that answer by a fixed rule and need no context.
void press_delete_with(NextSelected next) { delete_selected_rows(next, nullptr); }

TEST_F(PanelActionsTest, ClickOnRow3FromPosition1) {
    // The second round has the host refuse. Just the returned value differs: position, mark and
    // mode change in both. The ids 11 and 10 keep the two histories apart.
    for (int answer : {1, 0}) {
        unsigned id = 10 + static_cast<unsigned>(answer);
        prepare(id, "A B C D E", 1, MODE_RECORDED);
        fake_host().answer = answer;
        // Captures id by value, so the check looks at this round's history.
        fake_host().inside = [id](const HostCall&) {
            EXPECT_EQ(3, history(id).position);
            EXPECT_EQ(3, fake_panel().marked_row()) << "the row is marked before the host is called";
        };
        EXPECT_EQ(answer, jump_to_row(3));
        EXPECT_EQ("mark 3; restore " + std::to_string(id) + " D", take_log());
        EXPECT_EQ(data_of("D"), fake_host().calls.back().data);
        EXPECT_STATE(id, {"A B C D E", 3, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C | 4 D* | 5 E"});
    }
}

TEST_F(PanelActionsTest, ClickWithoutAListOrWithoutTheDisplayedFileChangesNothing) {
    // Nothing is registered yet. A click with nothing to act on answers 1, the same as an accepted
    // one; 0 is kept for a host that refused.
    EXPECT_EQ(1, jump_to_row(0));
    register_file(7);
    record(7, "A B");
    // File 8 isn't registered, so file 7 stays in the library but is no longer the displayed one.
    kiv_switch(8);
    take_log();
    std::string before = dump_library();
    EXPECT_EQ(1, jump_to_row(0));
    EXPECT_EQ(before, dump_library());
    release_all_histories();
    EXPECT_EQ(1, jump_to_row(0));
    EXPECT_EQ("", take_log());
}

TEST_F(PanelActionsTest, ClickMovesOnlyTheShownRecordNotANewerOneWithTheId) {
    register_file(7);
    // Two records now share the id. Calls that go by id reach the first, so the second has to be
    // filled directly through record_at(1).
    register_file(7);
    FileHistory& older = record_at(0);
    FileHistory& newer = record_at(1);
    record(7, "A B");  // the older has two snapshots
    for (const char* op : {"X", "Y", "Z", "W"}) append_snapshot(newer, op);
    newer.position = 1;
    newer.mode = MODE_RECORDED;
    kiv_switch(7);
    take_log();
    // Taken after the newer record has been set up, to prove at the end that no click altered it.
    const std::string shadow = record_fields(newer);

    // Row 3 exists only in the newer record: no snapshot of the shown one.
    EXPECT_EQ(1, jump_to_row(3));
    EXPECT_EQ("", take_log());
    EXPECT_EQ(MODE_RECORDED, older.mode);

    EXPECT_EQ(1, jump_to_row(0));
    EXPECT_EQ("mark 0; restore 7 A", take_log());
    EXPECT_EQ(0, older.position);
    EXPECT_EQ(MODE_STEPPED, older.mode);

    fake_host().answer = 0;
    // The refusal is passed on as 0, yet the older record's position still moves from 0 to 1.
    EXPECT_EQ(0, jump_to_row(1));
    EXPECT_EQ("mark 1; restore 7 B", take_log());
    EXPECT_EQ(1, older.position);
    EXPECT_EQ(shadow, record_fields(newer)) << "the newer registration is never reached";
}

TEST_F(PanelActionsTest, DeleteRows5And4WhileOn5RestoresOnceWith3) {
    prepare(7, "A B C D E F", 5, MODE_STEPPED);
    Selection selection{{4, 5}, {}};
    // Runs during the single restore and shows that it comes after both rows are gone and before
    // the mark is set, hence no star in the list.
    fake_host().inside = [](const HostCall&) {
        // Rows gone, mark not yet moved.
        EXPECT_EQ("1 A | 2 B | 3 C | 4 D", panel_rows());
    };
    press_delete(selection);
    // Row 5 has become row 4 once the first row is deleted, so 4 appears twice. The current F was
    // deleted along with E, so the nearest surviving earlier snapshot, D at 3, becomes current and
    // is restored once.
    EXPECT_EQ("delete 4; delete 4; restore 7 D; mark 3", take_log());
    EXPECT_EQ(data_of("D"), fake_host().calls.back().data);
    EXPECT_EQ(1u, fake_host().calls.size());
    EXPECT_STATE(7, {"A B C D", 3, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C | 4 D*"});
    EXPECT_EQ((std::vector<int>{0, 4, 5}), selection.asked) << "one question a selected row, row 0 never taken";
}

TEST_F(PanelActionsTest, DeleteRows4And1WhileOn2KeepsTheSameSnapshotCurrent) {
    prepare(7, "A B C D E F", 2, MODE_STEPPED);
    Selection selection{{1, 4}, {}};
    press_delete(selection);
    // Selected row 4 is at index 4 - 1 = 3 after row 1 has gone. One deleted row lay before
    // position 2, so C is now at 1; it is still current, so the host isn't called.
    EXPECT_EQ("delete 1; delete 3; mark 1", take_log()) << "each row by its index at that moment";
    EXPECT_TRUE(fake_host().calls.empty());
    EXPECT_STATE(7, {"A C D F", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 C* | 3 D | 4 F"});
    EXPECT_EQ(2u, fake_heap().freed);
    // Six snapshots less the two deleted: their memory must be given back by the deletion itself.
    EXPECT_EQ(4u, fake_heap().live);
}

TEST_F(PanelActionsTest, DeleteWithOnlyRow0OrNothingSelectedWritesTheMarkAgain) {
    for (const std::set<int>& rows : {std::set<int>{0}, std::set<int>{}}) {
        // The loop runs two cases in one test, so the panel must start fresh for the second.
        fake_panel().reset();
        unsigned id = rows.empty() ? 1 : 2;
        prepare(id, "A B C", 1, MODE_STEPPED);
        Selection selection{rows, {}};
        press_delete(selection);
        EXPECT_EQ("mark 1", take_log());
        EXPECT_STATE(id, {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"});
    }
}

TEST_F(PanelActionsTest, DeleteAllButRow0) {
    prepare(7, "A B C D", 3, MODE_RECORDED);
    Selection selection{{0, 1, 2, 3}, {}};
    press_delete(selection);
    // Rows 1, 2 and 3 are each at index 1 when their turn comes. Row 0 stays although it is
    // selected, so a history is never emptied this way.
    EXPECT_EQ("delete 1; delete 1; delete 1; restore 7 A; mark 0", take_log());
    EXPECT_STATE(7, {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"});
}

TEST_F(PanelActionsTest, DeleteNeverTouchesTheHiddenSnapshot) {
    register_file(7);
    record(7, "A B C");
    kiv_switch(7);
    // Hides C at index 2 and makes B at 1 current. The selection below then names both the current
    // row and the hidden index.
    ASSERT_EQ(1, kiv_undo(7));
    take_log();
    // Even when the list says the hidden index is selected.
    Selection selection{{1, 2}, {}};
    press_delete(selection);
    // Only B is deleted. It was current, so the position falls back to A, while C moves to index 1
    // and stays hidden.
    EXPECT_EQ("delete 1; restore 7 A; mark 0", take_log());
    EXPECT_STATE(7, {"A C", 0, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A*"});
    ASSERT_EQ(1, kiv_undo(7));
    EXPECT_EQ("C", fake_host().calls.back().operation) << "the hidden snapshot survives and comes back";
}

TEST_F(PanelActionsTest, DeleteSkipsRowsThatNameNoSnapshot) {
    register_file(1);
    record(1, "A1 A2 A3");
    kiv_switch(1);
    take_log();
    Selection selection{{1, 3, 4}, {}};
    // Rows past the history's snapshots: only row 1 names one.
    press_delete(selection);
    // Indexes 3 and 4 lie past the three snapshots, so they are skipped. A3 stays current and just
    // moves from 2 to 1, so nothing is restored.
    EXPECT_EQ("delete 1; mark 1", take_log());
    EXPECT_EQ("1 A1 | 2 A3*", panel_rows());
    EXPECT_EQ("A1 A3", observe(1).snapshots);
}

// A list that names the same row again, or an earlier one, ends the deletion.
TEST_F(PanelActionsTest, DeleteStopsAtAnAnswerThatDoesNotMoveOn) {
    prepare(7, "A B C D", 3, MODE_RECORDED);
    // The first question, after row 0, gives 1 and deletes B. The next, after row 1, gives 1
    // again; taking it would delete whatever had moved into that place, and the loop would not end
    // by the list's answer.
    press_delete_with([](void*, int) { return 1; });
    EXPECT_EQ("delete 1; mark 2", take_log());
    EXPECT_EQ("A C D", observe(7).snapshots);
}

TEST_F(PanelActionsTest, DeleteWithoutAListOrTheDisplayedFileDoesNothing) {
    Selection selection{{1}, {}};
    register_file(7);
    record(7, "A B");
    kiv_switch(8);
    take_log();
    std::string before = dump_library();
    press_delete(selection);
    EXPECT_EQ(before, dump_library());
    // The second part has no history at all, unlike the first, where file 7 existed but wasn't
    // displayed.
    release_all_histories();
    press_delete(selection);
    EXPECT_EQ("", take_log());
}

TEST_F(PanelActionsTest, DeleteActsOnTheOlderOfTwoRecordsWithTheId) {
    register_file(7);
    register_file(7);
    record(7, "A B C");
    for (const char* op : {"X", "Y", "Z"}) append_snapshot(record_at(1), op);
    // The newer record gets a valid position too, so a deletion that reached it by mistake would
    // show in its snapshots.
    record_at(1).position = 2;
    kiv_switch(7);
    Selection selection{{1}, {}};
    press_delete(selection);
    EXPECT_EQ("A C", observe(record_at(0)).snapshots);
    EXPECT_EQ("X Y Z", observe(record_at(1)).snapshots);
}

TEST_F(PanelActionsTest, ExtractHandsOverTheCurrentSnapshotWithZero) {
    prepare(7, "A B C", 1, MODE_STEPPED);
    std::string before = dump_library();
    // With -1 the current snapshot is meant, here B at position 1.
    extract_row(-1);
    EXPECT_EQ("extract 7 B", take_log());
    ASSERT_EQ(1u, fake_host().calls.size());
    EXPECT_EQ(data_of("B"), fake_host().calls[0].data);
    EXPECT_EQ(0u, fake_host().calls[0].fourth);
    // Extracting just reads: position, mode and snapshots must be the same afterwards.
    EXPECT_EQ(before, dump_library());
}

TEST_F(PanelActionsTest, ExtractDoesNothingWithoutItsCallbackSnapshotsOrFile) {
    // The calls go through the cases one by one: nothing registered, a file without the extract
    // callback, a file without snapshots, and an unregistered file switched to.
    extract_row(-1);
    register_file(1, DEFAULT_PATH, host_restore, nullptr);
    record(1, "A");
    kiv_switch(1);
    extract_row(-1);
    register_file(2);
    kiv_switch(2);
    extract_row(-1);
    kiv_switch(3);
    extract_row(-1);
    // Removes the entries kiv_switch made, so the last check sees nothing but the final extract.
    take_log();
    EXPECT_TRUE(fake_host().calls.empty());
    release_all_histories();
    extract_row(-1);
    EXPECT_EQ("", take_log());
}

TEST_F(PanelActionsTest, ExtractUsesTheOlderOfTwoRecordsAndNeverRestores) {
    register_file(7);
    register_file(7);
    record(7, "A B");
    append_snapshot(record_at(1), "X");
    record_at(1).position = 0;
    kiv_switch(7);
    take_log();
    extract_row(-1);
    // The whole log is one extract of the older record's B: neither the newer record's X nor a
    // restore call may appear.
    EXPECT_EQ("extract 7 B", take_log());
}

}  // namespace
}  // namespace kiv::test
