// The engine's changes as the user sees them in the real list view: rows,
// their Index and Operations texts, the ticked box, and the panel's title.
#include <functional>

#include "panel_host.h"
#include "screenshot.h"

using namespace panel_test;

namespace {

using Rows = std::vector<Row>;

class PanelView : public PanelTest {
protected:
    Rows rows() const { return rows_of(list()); }
};

TEST_F(PanelView, SwitchShowsEveryVisibleSnapshotAndMarksThePosition) {
    add_file(1, "C:\\docs\\report.txt", {"open", "type", "bold"});
    ASSERT_EQ(1, kiv_backward(1));
    ASSERT_EQ(1, kiv_backward(1));
    ASSERT_EQ(1, kiv_forward(1));
    kiv_switch(1);
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type", TICKED), row("3", "bold")}), rows());
    EXPECT_EQ("report.txt", window_text(panel_));
}

TEST_F(PanelView, TitleIsTheTextAfterTheLastBackslash) {
    struct Case {
        const char* path;
        const char* title;
    };
    const Case cases[] = {
        {"C:\\docs\\report.txt", "report.txt"},
        {"plain name", "plain name"},
        {"C:/forward/slashes.txt", "C:/forward/slashes.txt"},
        {"C:\\docs\\", ""},
        {"\\\\server\\share\\x", "x"},
    };
    unsigned int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        add_file(id, c.path, {"open"});
        SetWindowTextA(panel_, "old");
        kiv_switch(id);
        EXPECT_EQ(c.title, window_text(panel_));
        ++id;
    }
}

TEST_F(PanelView, SwitchToAFileWithoutSnapshotsEmptiesTheListAndKeepsNoMark) {
    add_file(1, "C:\\a.txt", {"open", "type"});
    add_file(2, "C:\\empty.txt", {});
    kiv_switch(1);
    kiv_switch(2);
    EXPECT_EQ(Rows{}, rows());
    EXPECT_EQ("empty.txt", window_text(panel_));
}

TEST_F(PanelView, SwitchToAnUnknownFileClearsTheRowsAndKeepsTheTitle) {
    add_file(1, "C:\\a.txt", {"open", "type"});
    kiv_switch(1);
    kiv_switch(99);
    EXPECT_EQ(Rows{}, rows());
    EXPECT_EQ("a.txt", window_text(panel_));
}

TEST_F(PanelView, PushAddsAMarkedRowAndDropsTheRedoTail) {
    add_file(1, "C:\\a.txt", {"open", "type", "bold"});
    kiv_switch(1);
    ASSERT_EQ(1, kiv_backward(1));
    ASSERT_EQ(1, kiv_backward(1));
    EXPECT_EQ((Rows{row("1", "open", TICKED), row("2", "type"), row("3", "bold")}), rows());
    ASSERT_EQ(1, push(1, "paste"));
    EXPECT_EQ((Rows{row("1", "open"), row("2", "paste", TICKED)}), rows());
}

TEST_F(PanelView, UndoToggleTakesTheNewestRowAwayAndBringsItBack) {
    add_file(1, "C:\\a.txt", {"open", "type", "bold"});
    kiv_switch(1);
    ASSERT_EQ(1, kiv_undo(1));
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type", TICKED)}), rows());
    ASSERT_EQ(1, kiv_undo(1));
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type"), row("3", "bold", TICKED)}), rows());
}

TEST_F(PanelView, UndoToggleJumpsToTheLatestAndBack) {
    add_file(1, "C:\\a.txt", {"open", "type", "bold", "paste"});
    kiv_switch(1);
    ASSERT_EQ(1, kiv_backward(1));
    ASSERT_EQ(1, kiv_backward(1));
    ASSERT_EQ(1, kiv_undo(1));
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type"), row("3", "bold"), row("4", "paste", TICKED)}),
              rows());
    ASSERT_EQ(1, kiv_undo(1));
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type", TICKED), row("3", "bold"), row("4", "paste")}),
              rows());
}

TEST_F(PanelView, DeleteLastTakesTheNewestRow) {
    add_file(1, "C:\\a.txt", {"open", "type", "bold"});
    kiv_switch(1);
    kiv_deletelast(1);
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type", TICKED)}), rows());
}

TEST_F(PanelView, RemovingTheLastFileClearsTheRows) {
    add_file(1, "C:\\a.txt", {"open", "type"});
    add_file(2, "C:\\b.txt", {"x"});
    kiv_switch(1);
    kiv_uninitfile(2);
    EXPECT_EQ(2, item_count(list())) << "a file remains";
    kiv_uninitfile(1);
    EXPECT_EQ(Rows{}, rows());
    EXPECT_EQ("a.txt", window_text(panel_));
}

// Work on a file that the panel does not show leaves the shown rows, their
// mark and the title alone; the next kiv_switch shows that file as it now is.
TEST_F(PanelView, OperationsOnAnotherFileLeaveTheShownRows) {
    struct Case {
        const char* name;
        std::function<void()> on_file_2;
        const char* file_2_rows;  // after kiv_switch(2); "" when it is gone
    };
    const Case cases[] = {
        {"push", [] { ASSERT_EQ(1, push(2, "b7")); }, "1 2 3 4 5 6 7*"},
        {"push dropping a redo tail",
         [] {
             for (int i = 0; i < 4; ++i) ASSERT_EQ(1, kiv_backward(2));
             ASSERT_EQ(1, push(2, "b7"));
         },
         "1 2 3*"},
        {"step back", [] { ASSERT_EQ(1, kiv_backward(2)); }, "1 2 3 4 5* 6"},
        {"step forward",
         [] {
             ASSERT_EQ(1, kiv_backward(2));
             ASSERT_EQ(1, kiv_forward(2));
         },
         "1 2 3 4 5 6*"},
        {"undo toggle", [] { ASSERT_EQ(1, kiv_undo(2)); }, "1 2 3 4 5*"},
        {"delete last", [] { kiv_deletelast(2); }, "1 2 3 4 5*"},
        {"remove the file", [] { kiv_uninitfile(2); }, ""},
    };
    unsigned int first = 10;  // file 2 is the other one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_file(first, "C:\\a.txt", {"a1", "a2", "a3"});
        add_file(2, "C:\\b.txt", {"b1", "b2", "b3", "b4", "b5", "b6"});
        kiv_switch(first);
        const Rows shown = rows();
        c.on_file_2();
        EXPECT_EQ(shown, rows());
        EXPECT_EQ("a.txt", window_text(panel_));
        kiv_switch(2);
        EXPECT_EQ(c.file_2_rows, compact_rows(list()));
        kiv_uninitfile(2);
        kiv_uninitfile(first);
        ++first;
    }
}

TEST_F(PanelView, HiddenPanelIsStillUpdated) {
    add_file(1, "C:\\a.txt", {"open"});
    kiv_switch(1);
    SendMessageA(panel_, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindowVisible(panel_));
    ASSERT_EQ(1, push(1, "type"));
    EXPECT_EQ((Rows{row("1", "open"), row("2", "type", TICKED)}), rows());
}

// A host that scrolls the list right after a change finds it as the change
// left it: the switch fills the list in one batch, the push is the single
// change of its turn of the message loop.
TEST_F(PanelView, ListCanBeScrolledRightAfterAChange) {
    std::vector<std::string> names(40, "type");
    std::vector<const char*> operations;
    for (const std::string& name : names) operations.push_back(name.c_str());
    operations.push_back("newest");
    add_file(1, "C:\\a.txt", operations);
    for (bool after_push : {false, true}) {
        SCOPED_TRACE(after_push ? "after a push" : "after a switch");
        if (after_push) {
            kiv_deletelast(1);
            kiv_switch(1);
            pump_messages(20);  // the push is the one change of its turn
            ASSERT_EQ(1, push(1, "newest"));
        } else {
            kiv_switch(1);
        }
        SendMessageA(list(), LVM_ENSUREVISIBLE, 40, FALSE);
        EXPECT_GT(SendMessageA(list(), LVM_GETTOPINDEX, 0, 0), 0);
        RECT newest = {LVIR_BOUNDS, 0, 0, 0}, client = {};
        SendMessageA(list(), LVM_GETITEMRECT, 40, reinterpret_cast<LPARAM>(&newest));
        GetClientRect(list(), &client);
        EXPECT_LE(newest.bottom, client.bottom) << "the newest row is in view";
        pump_messages(20);
        SendMessageA(list(), LVM_ENSUREVISIBLE, 0, FALSE);
    }
}

// The list repaints once the host's message loop runs: what it shows then
// is what a full repaint would show.
// A single push that scrolls the list, a few changes in one turn, and a
// deletion at the end.
TEST_F(PanelView, ListShowsEveryChangeOnceTheMessageLoopRuns) {
    std::vector<const char*> operations(40, "type");
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a push that scrolls", [] { ASSERT_EQ(1, push(1, "bold")); }},
        {"changes in one turn",
         [] {
             ASSERT_EQ(1, push(1, "bold"));
             ASSERT_EQ(1, push(1, "paste"));
             ASSERT_EQ(1, kiv_backward(1));
         }},
        {"delete last", [] { kiv_deletelast(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_file(1, "C:\\a.txt", operations);
        kiv_switch(1);
        pump_messages(20);
        c.act();
        EXPECT_TRUE(IsWindowVisible(panel_)) << "the panel stays shown";
        pump_messages(20);
        EXPECT_TRUE(IsWindowVisible(list()));
        std::vector<BYTE> shown = capture(list());
        RedrawWindow(list(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(shown == capture(list())) << "the list showed something older";
        kiv_uninitfile(1);
    }
}

bool row_in_view(HWND list, int row) {
    RECT bounds = {LVIR_BOUNDS, 0, 0, 0}, client = {};
    if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds)))
        return false;
    GetClientRect(list, &client);
    return bounds.top >= 0 && bounds.bottom <= client.bottom;
}

int top_row(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0)); }

// Every change of the position brings the current row into view; nothing
// else scrolls, so the user's own scrolling stays as it is.
TEST_F(PanelView, TheCurrentRowComesIntoViewWhenThePositionChanges) {
    std::vector<const char*> operations(60, "type");
    add_file(1, "C:\a.txt", operations);
    add_file(2, "C:\b.txt", {"b1"});
    kiv_switch(1);
    EXPECT_TRUE(row_in_view(list(), 59)) << "after a switch";
    struct Step {
        const char* name;
        std::function<void()> act;
        int current;  // -1: the position stays, and so does the scroll
    };
    const Step steps[] = {
        {"push", [] { ASSERT_EQ(1, push(1, "more")); }, 60},
        {"work on another file", [] { ASSERT_EQ(1, push(2, "b2")); }, -1},
        {"a question", [] { EXPECT_EQ(1, kiv_can_backward(1)); }, -1},
        {"retrieve", [] { EXPECT_EQ(1, kiv_retrieve(1)); }, -1},
        {"undo", [] { ASSERT_EQ(1, kiv_undo(1)); }, 59},
        {"redo", [] { ASSERT_EQ(1, kiv_undo(1)); }, 60},
        {"step back", [] { ASSERT_EQ(1, kiv_backward(1)); }, 59},
        {"step forward", [] { ASSERT_EQ(1, kiv_forward(1)); }, 60},
        {"delete last", [] { kiv_deletelast(1); }, 59},
        {"switch", [] { kiv_switch(1); }, 59},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        SendMessageA(list(), LVM_ENSUREVISIBLE, 0, FALSE);  // the user scrolls to the top
        ASSERT_EQ(0, top_row(list()));
        step.act();
        pump_messages(5);
        if (step.current < 0) {
            EXPECT_EQ(0, top_row(list()));
        } else {
            EXPECT_TRUE(row_in_view(list(), step.current));
        }
    }
}

// A burst of pushes without the message loop shows every row once the loop
// comes round, with the newest in view.
TEST_F(PanelView, ABurstOfPushesShowsOnceTheMessageLoopRuns) {
    add_file(1, "C:\\a.txt", {"open"});
    kiv_switch(1);
    pump_messages(20);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(1, push(1, "type"));
    EXPECT_EQ(101, item_count(list())) << "counted at once";
    pump_messages(20);
    EXPECT_TRUE(row_in_view(list(), 100));
    std::vector<BYTE> shown = capture(list());
    RedrawWindow(list(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(shown == capture(list())) << "the list showed something older";
}

TEST_F(PanelView, OperationTextsAreShownAsRecorded) {
    std::string long_name(100, 'x');
    add_file(1, "C:\\a.txt", {"", "with spaces & symbols %d", long_name.c_str()});
    kiv_switch(1);
    EXPECT_EQ((Rows{row("1", ""), row("2", "with spaces & symbols %d"),
                    row("3", std::string(79, 'x').c_str(), TICKED)}),
              rows());
}

// out/panel-en.png, for a person to look at.
TEST_F(PanelView, Screenshot) {
    DestroyWindow(page_);
    page_ = nullptr;
    take_panel_screenshot("panel-en.png", "C:\\docs\\report.txt",
                          {"Open", "Type text", "Bold", "Delete word", "Paste"});
}

// out/panel-10000-rows.png: a long history looks like a short one, at its end.
TEST_F(PanelView, ScreenshotOfALongHistory) {
    DestroyWindow(page_);
    page_ = nullptr;
    take_long_panel_screenshot("panel-10000-rows.png", 10000);
}

}  // namespace
