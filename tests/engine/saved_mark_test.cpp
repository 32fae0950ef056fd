// kiv_mark_saved and kiv_renamefile: the snapshot on disk and its row's mark
// through steps, deletions and the redo tail; the path and the panel's title.
#include <cstring>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

// Reports whether the current snapshot is the one marked as saved, as the public state call tells
// it.
int at_saved(unsigned id) {
    KivState state{};
    kiv_get_state(id, &state);
    return state.at_saved;
}

bool row_in(void* rows, int row) {
    // The context arrives untyped, so this cast must match the vector that press_delete passes.
    for (int r : *static_cast<std::vector<int>*>(rows))
        if (r == row) return true;
    return false;
}

// Rows count from 0 and are looked up in file 7's history. The vector is this call's own copy, so
// its address stays valid throughout the deletion.
void press_delete(std::vector<int> rows) { delete_rows_where(history(7).count(), row_in, &rows); }

class SavedMarkTest : public EngineTest {
protected:
    // "A B C D" at C, C saved.
    void SetUp() override {
        EngineTest::SetUp();
        prepare(7, "A B C D", 2, MODE_STEPPED);
        ASSERT_EQ(1, kiv_mark_saved(7));
    }
};

TEST_F(SavedMarkTest, FollowsTheSnapshotThroughSteps) {
    // The fixture's kiv_mark_saved wrote this entry; only the text of row 2 is sent, with no new
    // mark for the current row.
    EXPECT_EQ("texts 2 C", take_log()) << "the row is drawn again, with its mark";
    EXPECT_EQ("1 A | 2 B | 3 C* saved | 4 D", panel_rows());
    EXPECT_EQ(1, at_saved(7));
    kiv_forward(7);
    EXPECT_EQ(0, at_saved(7));
    kiv_backward(7);
    EXPECT_EQ(1, at_saved(7));
    kiv_switch(7);  // shown again: the mark comes with the rows
    EXPECT_EQ("1 A | 2 B | 3 C* saved | 4 D", panel_rows());
}

TEST_F(SavedMarkTest, MovesWithDeletionsAboveIt) {
    // Removes B, so C moves from index 2 to 1 and on_disk has to follow it.
    press_delete({1});
    EXPECT_EQ("1 A | 2 C* saved | 3 D", panel_rows());
    EXPECT_EQ(1, at_saved(7));
    EXPECT_EQ(1, history(7).on_disk);
}

TEST_F(SavedMarkTest, GoesWithItsRow) {
    // With C and D gone the current row falls back to B, which must not inherit the mark.
    press_delete({2, 3});
    EXPECT_EQ(-1, history(7).on_disk);
    EXPECT_EQ("1 A | 2 B*", panel_rows());
    EXPECT_EQ(0, at_saved(7));
}

TEST_F(SavedMarkTest, GoesWithTheRedoTail) {
    kiv_backward(7);
    // Pushed from B, E replaces C and D. E then sits at index 2, where C was, so a stale on_disk
    // of 2 would call E saved.
    push(7, "E");
    EXPECT_EQ(-1, history(7).on_disk);
    kiv_backward(7);
    EXPECT_EQ(0, at_saved(7)) << "B is current, and was never saved";
}

TEST_F(SavedMarkTest, GoesWithDeleteLast) {
    kiv_forward(7);
    // Moves the mark from C to D. Once D is deleted, the mark does not return to C, though C was
    // saved earlier.
    kiv_mark_saved(7);
    kiv_deletelast(7);
    EXPECT_EQ(-1, history(7).on_disk);
    EXPECT_EQ(0, at_saved(7));
}

TEST_F(SavedMarkTest, AHiddenNewestKeepsItsMark) {
    kiv_forward(7);
    kiv_mark_saved(7);
    // Set by hand so that kiv_undo treats D as just recorded and hides it, rather than stepping
    // back.
    history(7).mode = MODE_RECORDED;
    kiv_undo(7);  // D hidden
    EXPECT_EQ(0, at_saved(7));
    kiv_undo(7);  // D back
    EXPECT_EQ(1, at_saved(7));
}

TEST_F(SavedMarkTest, Refusals) {
    // Registered but without snapshots, so there is nothing to mark; id 9 below is not registered
    // at all and gets a different error.
    register_file(8);
    EXPECT_EQ(0, kiv_mark_saved(8));
    EXPECT_EQ(KIV_E_NOTHING_TO_DO, kiv_last_error());
    EXPECT_EQ(0, kiv_mark_saved(9));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    fake_host().inside = [](const HostCall&) {
        EXPECT_EQ(0, kiv_mark_saved(7));
        EXPECT_EQ(KIV_E_IN_CALLBACK, kiv_last_error());
    };
    kiv_backward(7);
    // The step back went to position 1, so a mark accepted inside the callback would have left 1
    // here.
    EXPECT_EQ(2, history(7).on_disk);
}

using RenameTest = EngineTest;

TEST_F(RenameTest, ThePanelTitleFollowsOnlyForTheShownFile) {
    // File 8 is prepared first, so that file 7 is the one shown when the renames start.
    prepare(8, "X", 0, MODE_RECORDED);
    prepare(7, "A", 0, MODE_RECORDED);
    EXPECT_EQ(1, kiv_renamefile(7, "C:\\work\\new name.txt"));
    EXPECT_EQ("title new name.txt", take_log());
    EXPECT_STREQ("C:\\work\\new name.txt", history(7).path);
    EXPECT_EQ(1, kiv_renamefile(8, "C:\\other.txt"));
    EXPECT_EQ("", take_log());
    kiv_switch(8);
    EXPECT_EQ("other.txt", fake_panel().title);
}

TEST_F(RenameTest, Refusals) {
    prepare(7, "A B", 1, MODE_RECORDED);
    EXPECT_EQ(0, kiv_renamefile(7, nullptr));
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv_last_error());
    EXPECT_EQ(0, kiv_renamefile(9, "C:\\x.txt"));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    fake_host().inside = [](const HostCall&) { EXPECT_EQ(0, kiv_renamefile(7, "C:\\x.txt")); };
    kiv_backward(7);
    EXPECT_STREQ(DEFAULT_PATH, history(7).path);
}

// A UTF-8 path too long for its field loses whole characters only.
TEST_F(RenameTest, Utf8TextsAreCutBetweenCharacters) {
    std::string long_path = "C:\\x";
    while (long_path.size() < 400) long_path += "\xC3\xA9";  // é
    kiv_set_utf8(1);
    register_file(7, long_path.c_str());
    // The text may take 259 bytes. After 127 two-byte characters it has 258, and one more would
    // end at 260, so it is left out whole.
    EXPECT_EQ(258u, std::strlen(history(7).path)) << "4 + 2 * 127 bytes";
    kiv_set_utf8(0);
    EXPECT_EQ(1, kiv_renamefile(7, long_path.c_str()));
    // The 259th byte is the first half of the 128th character, kept because the UTF-8 setting is
    // off.
    EXPECT_EQ(259u, std::strlen(history(7).path)) << "ANSI texts are cut at the byte";
}

}  // namespace
}  // namespace kiv::test
