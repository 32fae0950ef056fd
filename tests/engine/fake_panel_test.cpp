// The recording panel is the oracle of every other test here: it must model
// the view operations as the owner-data list view realises them, its texts
// read from the shown history.
#include "engine_test.h"
#include "view.h"

namespace kiv::test {
namespace {

// Each test calls the panel functions directly, then compares the rows and the log with literal
// strings.
class FakePanelTest : public EngineTest {
protected:
    // A shown history of rows snapshots op0, op1, ...
    void fill(int rows) {
        // For 3 rows this gives "op0 op1 op2", with the position on the last, 2.
        std::string ops;
        for (int i = 0; i < rows; ++i) ops += (i ? " op" : "op") + std::to_string(i);
        prepare(7, ops, rows - 1, MODE_RECORDED);
        // Unticks every row so that a test sees just its own marks; the log is emptied afterwards
        // because marking is logged too.
        panel_mark_current(-1);
        fake_panel().log.clear();
    }
};

TEST_F(FakePanelTest, ShowRowsReadsTheShownHistory) {
    fill(3);
    panel_clear();
    panel_show_rows(2);
    EXPECT_EQ("1 op0 | 2 op1", panel_rows());
    EXPECT_EQ("clear; rows 2", take_log());
}

// The history still holds ten snapshots, so row 3 reads op4 because the row moved up, while its
// number stays 4.
TEST_F(FakePanelTest, RowsAfterADeletedOneMoveUpWithTheirNumbers) {
    fill(10);
    panel_delete_row(3);
    EXPECT_EQ(9u, fake_panel().rows.size());
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}), fake_panel().indices());
    EXPECT_EQ("op4", fake_panel().rows[3].operation);
    EXPECT_EQ("delete 3", take_log());
}

// Row 5 is appended as row 3, but its texts are asked for snapshot 5, which doesn't exist. Empty
// number and name leave the single space after the last separator, and mark 5 matches no row.
TEST_F(FakePanelTest, InsertPastTheEndAppendsARowWithEmptyTexts) {
    fill(3);
    panel_insert_row(5);
    EXPECT_EQ("1 op0 | 2 op1 | 3 op2 |  ", panel_rows());
    panel_mark_current(5);
    EXPECT_EQ(-1, fake_panel().marked_row());
    EXPECT_EQ("insert 5; texts 5 (none); mark 5", take_log());
}

// The new row reads snapshot 1, and the old row 1 keeps its number, so "2 op1" appears twice:
// inserting doesn't renumber, unlike deleting.
TEST_F(FakePanelTest, InsertInsideShiftsTheRowsAfterIt) {
    fill(3);
    panel_insert_row(1);
    EXPECT_EQ("1 op0 | 2 op1 | 2 op1 | 3 op2", panel_rows());
}

TEST_F(FakePanelTest, MarkTicksExactlyOneRowOrNone) {
    panel_mark_current(0);
    EXPECT_EQ("", panel_rows());
    fill(3);
    panel_mark_current(1);
    panel_mark_current(2);
    EXPECT_EQ("1 op0 | 2 op1 | 3 op2*", panel_rows());
    panel_mark_current(-1);
    EXPECT_EQ(-1, fake_panel().marked_row());
}

TEST_F(FakePanelTest, ClearKeepsTheTitle) {
    fill(2);
    panel_set_title("C:\\dir\\name.txt");
    panel_clear();
    EXPECT_EQ("name.txt", fake_panel().title);
    EXPECT_TRUE(fake_panel().rows.empty());
}

// With two rows, 2 is the first index past the end.
TEST_F(FakePanelTest, DeleteOfAMissingRowChangesNothing) {
    fill(2);
    panel_delete_row(2);
    panel_delete_row(-1);
    EXPECT_EQ("1 op0 | 2 op1", panel_rows());
}

TEST_F(FakePanelTest, WithoutAPanelNothingIsShownOrLogged) {
    fake_panel().exists = false;
    panel_set_title("a");
    panel_show_rows(1);
    panel_insert_row(0);
    panel_mark_current(0);
    panel_delete_row(0);
    panel_clear();
    EXPECT_EQ("", panel_rows());
    EXPECT_EQ("", fake_panel().title);
    EXPECT_EQ("", take_log());
}

}  // namespace
}  // namespace kiv::test
