// The panel driven as a user drives it: clicks on a row's check box and on
// its text (mouse messages at points of the list view's own item rectangles,
// so that the list view itself raises NM_CLICK), double and right clicks,
// rows selected and the delete button pressed, Extract. The history is
// checked through the exports, the host's callbacks in the order they came
// (with the rows as the host saw them during each), and the real rows.
#include <algorithm>
#include <cstring>
#include <functional>

#include "list_view_check_box.h"
#include "panel_host.h"

using namespace panel_test;

namespace {

using Rows = std::vector<Row>;
using Log = std::vector<std::string>;

class PanelCommands : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        watched_list = list();
    }
    void TearDown() override {
        watched_list = nullptr;
        PanelTest::TearDown();
    }

    // File 1 with snapshots s1 to s<count>, shown in the panel, the newest current.
    void show_file(int count, bool with_restore = true, bool with_extract = true) {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) names.push_back("s" + std::to_string(i));
        std::vector<const char*> operations;
        for (const std::string& name : names) operations.push_back(name.c_str());
        add_file(1, "C:\\docs\\file.txt", operations, with_restore, with_extract);
        kiv_switch(1);
    }
    void step_back(unsigned int id, int steps) {
        for (int i = 0; i < steps; ++i) ASSERT_EQ(1, kiv_backward(id));
        callback_log().clear();
    }

    // Where the list view has a row's check box: scanned with its own hit test.
    POINT box_of(int item) const {
        win_test::CheckBoxSpan span = win_test::check_box_span(list(), item);
        EXPECT_GE(span.first, 0) << "no check box found in row " << item;
        return {(span.first + span.last) / 2, span.middle_y};
    }
    POINT text_of(int item) const {
        RECT operation = {LVIR_BOUNDS, 2, 0, 0};  // the code and the subitem
        SendMessageA(list(), LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&operation));
        return {(operation.left + operation.right) / 2, (operation.top + operation.bottom) / 2};
    }

    void click(POINT at) const {
        SendMessageA(list(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageA(list(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        pump_messages(10);
    }
    void double_click(POINT at) const {
        post_mouse({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, at);
    }
    // The list view waits for the release in a loop of its own, so the
    // messages go through the queue.
    void right_click(POINT at) const { post_mouse({WM_RBUTTONDOWN, WM_RBUTTONUP}, at); }
    void right_double_click(POINT at) const {
        post_mouse({WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}, at);
    }
    void post_mouse(std::initializer_list<UINT> messages, POINT at) const {
        for (UINT message : messages) {
            WPARAM keys = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ? MK_LBUTTON
                          : message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK ? MK_RBUTTON
                                                                                     : 0;
            PostMessageA(list(), message, keys, MAKELPARAM(at.x, at.y));
        }
        pump_messages(30);
    }

    // A context menu runs a loop of its own; a timer in it closes it.
    static void CALLBACK close_menu(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        EndMenu();
    }
    static void close_menu_soon() { SetTimer(nullptr, 0, 50, close_menu); }

    void select_only(std::initializer_list<int> items) const {
        LVITEMA none = {};
        none.stateMask = LVIS_SELECTED;
        SendMessageA(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        for (int item : items) {
            LVITEMA selected = {};
            selected.state = selected.stateMask = LVIS_SELECTED;
            SendMessageA(list(), LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&selected));
        }
    }
    void press(int id) const { SendMessageA(button(id), BM_CLICK, 0, 0); }

    // The notify handler's verdict on a notification, as the list view gets it.
    LRESULT notify_result(UINT code, int item, POINT at, UINT_PTR from = LIST_ID) const {
        NMITEMACTIVATE notification = {};
        notification.hdr = {GetDlgItem(panel_, static_cast<int>(from)), from, code};
        notification.iItem = item;
        notification.ptAction = at;
        SetWindowLongPtrA(panel_, DWLP_MSGRESULT, 99);
        SendMessageA(panel_, WM_NOTIFY, from, reinterpret_cast<LPARAM>(&notification));
        return GetWindowLongPtrA(panel_, DWLP_MSGRESULT);
    }

    static std::string restore(const char* operation, const char* rows) {
        return std::string("restore 1 ") + operation + " [" + operation + "] " +
               std::to_string(std::strlen(operation) + 1) + " | " + rows;
    }
    static Log log() { return callback_log(); }
    Rows rows() const { return rows_of(list()); }
    // Index texts with the ticked row starred, as the log shows them.
    std::string marks() const { return compact_rows(list()); }
};

TEST_F(PanelCommands, ClickOnACheckBoxJumpsToThatSnapshot) {
    show_file(5);
    step_back(1, 3);  // position 1
    click(box_of(3));
    EXPECT_EQ((Log{restore("s4", "1 2 3 4* 5")}), log()) << "the row is marked before the host loads it";
    EXPECT_EQ((Rows{row("1", "s1"), row("2", "s2"), row("3", "s3"), row("4", "s4", TICKED), row("5", "s5")}),
              rows());
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1));
    EXPECT_EQ(1, kiv_can_forward(1));
    EXPECT_EQ(1, kiv_can_backward(1));
    callback_log().clear();
    EXPECT_EQ(1, kiv_retrieve(1));
    EXPECT_EQ((Log{restore("s4", "1 2 3 4* 5")}), log());
}

TEST_F(PanelCommands, ClickOnTheCurrentRowRestoresNothing) {
    show_file(3);
    ASSERT_EQ(UNDO_STATE_UNDO, kiv_undo_state(1));
    click(box_of(2));
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ("1 2 3*", marks()) << "still ticked, not toggled off";
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1)) << "a stepped history";
}

TEST_F(PanelCommands, ClickKeepsTheHiddenSnapshotHidden) {
    show_file(4);
    ASSERT_EQ(1, kiv_undo(1));  // s4 hidden, s3 current
    callback_log().clear();
    ASSERT_EQ("1 2 3*", marks());
    click(box_of(0));
    EXPECT_EQ((Log{restore("s1", "1* 2 3")}), log());
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1));
    EXPECT_EQ(1, kiv_can_forward(1));
    // The toggle jumps to the newest visible snapshot, not to the hidden one.
    callback_log().clear();
    ASSERT_EQ(1, kiv_undo(1));
    EXPECT_EQ((Log{restore("s3", "1 2 3*")}), log());
}

TEST_F(PanelCommands, RefusedJumpStaysWithTheRowMarked) {
    show_file(5);
    step_back(1, 3);
    restore_answer = 0;
    click(box_of(4));
    EXPECT_EQ((Log{restore("s5", "1 2 3 4 5*")}), log());
    EXPECT_EQ("1 2 3 4 5*", marks()) << "one tick, where the history's position now is";
    EXPECT_EQ(0, kiv_can_forward(1)) << "the position moved all the same";
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1));
}

TEST_F(PanelCommands, ClickWithoutARestoreCallbackStillMoves) {
    show_file(4, false);
    click(box_of(1));
    EXPECT_EQ("1 2* 3 4", marks());
    EXPECT_EQ(1, kiv_can_forward(1));
    EXPECT_EQ(1, kiv_can_backward(1));
    click(box_of(0));
    EXPECT_EQ("1* 2 3 4", marks());
    EXPECT_EQ(0, kiv_can_backward(1));
}

TEST_F(PanelCommands, ClicksThatAreNotOnACheckBoxChangeNothing) {
    show_file(4);
    step_back(1, 2);  // position 1
    struct Gesture {
        const char* name;
        std::function<void()> perform;
    };
    // A right click opens the context menu (keyboard_test.cpp), left here
    // without a choice; a double click, Space and Enter jump as a click on
    // the box does (keyboard_test.cpp too).
    const Gesture gestures[] = {
        {"click on the text", [&] { click(text_of(3)); }},
        {"right click on a box", [&] { close_menu_soon(); right_click(box_of(3)); }},
        {"right double click on a box", [&] { close_menu_soon(); right_double_click(box_of(2)); }},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        gesture.perform();
        EXPECT_EQ(Log{}, log());
        EXPECT_EQ("1 2* 3 4", marks());
        EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1));
        EXPECT_EQ(1, kiv_can_backward(1));
    }
}

TEST_F(PanelCommands, DoubleClickOnACheckBoxJumpsOnce) {
    show_file(4);
    double_click(box_of(1));
    EXPECT_EQ((Log{restore("s2", "1 2* 3 4")}), log());
    EXPECT_EQ("1 2* 3 4", marks());
}

TEST_F(PanelCommands, NotifyResults) {
    show_file(4);
    step_back(1, 2);  // position 1
    POINT box = box_of(2);
    EXPECT_EQ(0, notify_result(NM_CLICK, 2, text_of(2))) << "not on the box";
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ(1, notify_result(NM_CLICK, 2, box));
    EXPECT_EQ(1, notify_result(NM_CLICK, 2, box)) << "the current row";
    restore_answer = 0;
    EXPECT_EQ(0, notify_result(NM_CLICK, 3, box_of(3))) << "refused by the host";
    EXPECT_EQ((Log{restore("s3", "1 2 3* 4"), restore("s4", "1 2 3 4*")}), log());
    callback_log().clear();
    // NM_DBLCLK and NM_RETURN jump (keyboard_test.cpp); after NM_RCLICK the
    // list goes on to WM_CONTEXTMENU, the panel's menu.
    EXPECT_EQ(1, notify_result(NM_RDBLCLK, 1, box_of(1)));
    EXPECT_EQ(0, notify_result(NM_RCLICK, 1, box_of(1)));
    for (UINT_PTR from : {DELETE_ID, EXTRACT_ID})
        EXPECT_EQ(0, notify_result(NM_CLICK, 1, box_of(1), from)) << "only the list's notifications act";
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ("1 2 3 4*", marks());
}

// The rows stay the shown file's while another file records, so a click
// restores the snapshot its row names.
TEST_F(PanelCommands, ClickAfterWorkOnAnotherFileRestoresTheShownFilesSnapshot) {
    add_file(1, "C:\\a.txt", {"a1", "a2", "a3"});
    add_file(2, "C:\\b.txt", {"b1", "b2", "b3", "b4", "b5"});
    kiv_switch(1);
    ASSERT_EQ(1, push(2, "b6"));
    ASSERT_EQ(1, kiv_backward(2));
    ASSERT_EQ(1, kiv_undo(2));
    kiv_deletelast(2);
    callback_log().clear();
    ASSERT_EQ(3, item_count(list()));
    click(box_of(1));
    EXPECT_EQ((Log{"restore 1 a2 [a2] 3 | 1 2* 3"}), log());
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1));
}

// Each operation on a file the panel does not show, one at a time: the rows
// stay as they were, and a click on a check box afterwards restores the
// snapshot of the shown file that its row names.
TEST_F(PanelCommands, EachOperationOnAnotherFileLeavesTheRowsToTheShownFile) {
    struct Case {
        const char* name;
        std::function<void(unsigned int other)> perform;
    };
    const Case cases[] = {
        {"push", [](unsigned int other) { ASSERT_EQ(1, push(other, "b6")); }},
        {"push dropping a redo tail",
         [](unsigned int other) {
             for (int i = 0; i < 3; ++i) ASSERT_EQ(1, kiv_backward(other));
             ASSERT_EQ(1, push(other, "b6"));
         }},
        {"step back", [](unsigned int other) { ASSERT_EQ(1, kiv_backward(other)); }},
        {"step forward",
         [](unsigned int other) {
             ASSERT_EQ(1, kiv_backward(other));
             ASSERT_EQ(1, kiv_forward(other));
         }},
        {"undo toggle", [](unsigned int other) { ASSERT_EQ(1, kiv_undo(other)); }},
        {"undo toggle twice",
         [](unsigned int other) {
             ASSERT_EQ(1, kiv_undo(other));
             ASSERT_EQ(1, kiv_undo(other));
         }},
        {"delete last", [](unsigned int other) { kiv_deletelast(other); }},
        {"remove the file", [](unsigned int other) { kiv_uninitfile(other); }},
    };
    unsigned int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned int shown = id++, other = id++;
        add_file(shown, "C:\\a.txt", {"a1", "a2", "a3", "a4"});
        add_file(other, "C:\\b.txt", {"b1", "b2", "b3", "b4", "b5"});
        kiv_switch(shown);
        ASSERT_EQ(1, kiv_backward(shown));  // a3 current
        const Rows before = rows();
        c.perform(other);
        callback_log().clear();
        EXPECT_EQ(before, rows());
        click(box_of(1));
        EXPECT_EQ((Log{"restore " + std::to_string(shown) + " a2 [a2] 3 | 1 2* 3 4"}), log());
        EXPECT_EQ(1, kiv_can_forward(shown));
        EXPECT_EQ(1, kiv_can_backward(shown));
        kiv_uninitfile(other);
        kiv_uninitfile(shown);
    }
}

// An id registered twice names its oldest registration: that is the history
// the panel shows and the one that a push, a step or a click acts on, while
// kiv_uninitfile takes the newer one first and leaves the rows alone.
TEST_F(PanelCommands, TheRowsOfARepeatedIdAreThoseOfItsOldestRegistration) {
    add_file(1, "C:\\old.txt", {"o1", "o2", "o3"});
    add_file(1, "C:\\new.txt", {});
    kiv_switch(1);
    EXPECT_EQ("old.txt", window_text(panel_));
    ASSERT_EQ(1, push(1, "o4"));
    EXPECT_EQ((Rows{row("1", "o1"), row("2", "o2"), row("3", "o3"), row("4", "o4", TICKED)}), rows());
    kiv_uninitfile(1);  // the newer registration
    EXPECT_EQ("1 2 3 4*", marks());
    callback_log().clear();
    click(box_of(0));
    EXPECT_EQ((Log{"restore 1 o1 [o1] 3 | 1* 2 3 4"}), log());
    ASSERT_EQ(1, kiv_forward(1));
    EXPECT_EQ("1 2* 3 4", marks());
}

TEST_F(PanelCommands, TheHiddenSnapshotHasNoRowToClick) {
    add_file(1, "C:\\a.txt", {"a1", "a2", "a3"});
    add_file(2, "C:\\b.txt", {"b1", "b2"});
    kiv_switch(1);
    ASSERT_EQ(1, kiv_undo(1));    // a3 hidden, no row
    ASSERT_EQ(1, push(2, "b3"));  // puts no row where a3 would be
    callback_log().clear();
    ASSERT_EQ("1 2*", marks());
    EXPECT_EQ(1, notify_result(NM_CLICK, 2, box_of(1))) << "a row past the history is no jump";
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ("1 2*", marks());
    EXPECT_EQ(UNDO_STATE_REDO, kiv_undo_state(1)) << "a3 is still hidden, the mode untouched";
}

// Clicks that arrive while the host is inside a callback (its dialog running a
// message loop, say) are refused; the box stays as the history says.
TEST_F(PanelCommands, ClickDuringACallbackIsRefused) {
    show_file(4);
    POINT other_box = box_of(0);
    nested_action = [&] { click(other_box); };
    click(box_of(1));
    nested_action = nullptr;
    EXPECT_EQ((Log{restore("s2", "1 2* 3 4")}), log());
    EXPECT_EQ("1 2* 3 4", marks());
    EXPECT_EQ(1, kiv_can_backward(1));
}

TEST_F(PanelCommands, DeleteTheCurrentRowAndTheOneBeforeIt) {
    show_file(6);  // position 5
    select_only({5, 4});
    press(DELETE_ID);
    EXPECT_EQ((Log{restore("s4", "1 2 3 4")}), log()) << "rows deleted, mark not yet moved";
    EXPECT_EQ((Rows{row("1", "s1"), row("2", "s2"), row("3", "s3"), row("4", "s4", TICKED)}), rows());
    EXPECT_EQ(UNDO_STATE_UNDO, kiv_undo_state(1)) << "the mode is kept";
    callback_log().clear();
    EXPECT_EQ(1, kiv_retrieve(1));
    EXPECT_EQ((Log{restore("s4", "1 2 3 4*")}), log());
}

TEST_F(PanelCommands, DeleteRowsAroundTheCurrentOneKeepsItsSnapshot) {
    show_file(6);
    step_back(1, 3);  // position 2
    select_only({4, 1});
    press(DELETE_ID);
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ((Rows{row("1", "s1"), row("2", "s3", TICKED), row("3", "s4"), row("4", "s6")}), rows())
        << "renumbered";
    EXPECT_EQ(1, kiv_retrieve(1));
    EXPECT_EQ((Log{restore("s3", "1 2* 3 4")}), log());
}

// A click and a shift-click select a range, which the owner-data list keeps
// as one; Delete takes all of it and leaves no row selected.
TEST_F(PanelCommands, DeleteARangeSelectedWithAShiftClick) {
    show_file(8);
    step_back(1, 1);  // s7
    click(text_of(2));
    POINT end = text_of(5);
    SendMessageA(list(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(end.x, end.y));
    SendMessageA(list(), WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(end.x, end.y));
    pump_messages(10);
    ASSERT_EQ(4, SendMessageA(list(), LVM_GETSELECTEDCOUNT, 0, 0));
    press(DELETE_ID);
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ((Rows{row("1", "s1"), row("2", "s2"), row("3", "s7", TICKED), row("4", "s8")}), rows());
    EXPECT_EQ(0, SendMessageA(list(), LVM_GETSELECTEDCOUNT, 0, 0)) << "no row stands for a deleted one";
    EXPECT_EQ(1, kiv_retrieve(1));
    EXPECT_EQ((Log{restore("s7", "1 2 3* 4")}), log());
}

TEST_F(PanelCommands, RowZeroIsNeverDeletedAndTheRowsAreWrittenAgain) {
    add_file(1, "C:\\a.txt", {"a1", "a2", "a3"});
    kiv_switch(1);
    ASSERT_EQ(1, kiv_backward(1));
    callback_log().clear();
    for (std::initializer_list<int> selection : {std::initializer_list<int>{0}, std::initializer_list<int>{}}) {
        select_only(selection);
        press(DELETE_ID);
        EXPECT_EQ(Log{}, log());
        EXPECT_EQ((Rows{row("1", "a1"), row("2", "a2", TICKED), row("3", "a3")}), rows())
            << "the mark, every row numbered";
    }
}

TEST_F(PanelCommands, TheHiddenSnapshotIsNeverDeleted) {
    show_file(4);
    ASSERT_EQ(1, kiv_undo(1));  // s4 hidden; rows s1 to s3, s3 current
    callback_log().clear();
    select_only({0, 1, 2});
    press(DELETE_ID);
    EXPECT_EQ((Log{restore("s1", "1")}), log());
    EXPECT_EQ((Rows{row("1", "s1", TICKED)}), rows());
    callback_log().clear();
    ASSERT_EQ(UNDO_STATE_REDO, kiv_undo_state(1));
    ASSERT_EQ(1, kiv_undo(1));
    EXPECT_EQ((Log{restore("s4", "1 2*")}), log()) << "the hidden snapshot came back";
}

TEST_F(PanelCommands, DeleteAfterWorkOnAnotherFileDeletesTheShownFilesSnapshots) {
    add_file(1, "C:\\a.txt", {"a1", "a2"});
    add_file(2, "C:\\b.txt", {"b1", "b2", "b3", "b4"});
    kiv_switch(1);
    ASSERT_EQ(1, push(2, "b5"));
    callback_log().clear();
    select_only({1});
    press(DELETE_ID);
    EXPECT_EQ((Log{"restore 1 a1 [a1] 3 | 1"}), log());
    EXPECT_EQ((Rows{row("1", "a1", TICKED)}), rows());
    kiv_switch(2);
    EXPECT_EQ("1 2 3 4 5*", marks()) << "file 2 kept every snapshot";
}

TEST_F(PanelCommands, DeleteWithoutARestoreCallbackStillDeletes) {
    show_file(3, false);
    select_only({2});
    press(DELETE_ID);
    EXPECT_EQ("1 2*", marks());
    EXPECT_EQ(0, kiv_can_forward(1));
    EXPECT_EQ(1, kiv_can_backward(1));
}

TEST_F(PanelCommands, RefusedRestoreAfterADeleteChangesNothingMore) {
    show_file(3);
    restore_answer = 0;
    select_only({2});
    press(DELETE_ID);
    EXPECT_EQ((Log{restore("s2", "1 2")}), log());
    EXPECT_EQ("1 2*", marks());
}

// Deleting rows before the position that the undo toggle would return to
// must not let the toggle reach the hidden snapshot.
TEST_F(PanelCommands, DeleteNeverLetsTheToggleReachTheHiddenSnapshot) {
    show_file(7);
    ASSERT_EQ(1, kiv_undo(1));  // s7 hidden, s6 current
    click(box_of(4));           // s5
    ASSERT_EQ(1, kiv_undo(1));  // to the latest visible, s6; the way back leads to index 4
    ASSERT_EQ(UNDO_STATE_TO_SAVED, kiv_undo_state(1));
    callback_log().clear();
    select_only({1, 2});
    press(DELETE_ID);  // index 4 is now the hidden s7
    EXPECT_EQ(Log{}, log());
    ASSERT_EQ("1 2 3 4*", marks());
    kiv_undo(1);
    for (const std::string& call : log()) EXPECT_EQ(std::string::npos, call.find("s7")) << call;
    std::string shown = marks();
    EXPECT_EQ(1, std::count(shown.begin(), shown.end(), '*')) << shown;
    EXPECT_EQ(4, item_count(list())) << "s7 has no row";
}

class ButtonLog {
public:
    explicit ButtonLog(HWND dialog) : dialog_(dialog) {
        instance_ = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&proc)));
    }
    ~ButtonLog() {
        SetWindowLongPtrA(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        instance_ = nullptr;
    }
    std::vector<WORD> notifications;

private:
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        WORD code = HIWORD(wParam);
        if (message == WM_COMMAND && LOWORD(wParam) == DELETE_ID &&
            (code == BN_CLICKED || code == BN_DOUBLECLICKED))
            instance_->notifications.push_back(code);
        return CallWindowProcA(instance_->previous_, window, message, wParam, lParam);
    }
    static ButtonLog* instance_;
    HWND dialog_;
    WNDPROC previous_ = nullptr;
};
ButtonLog* ButtonLog::instance_ = nullptr;

TEST_F(PanelCommands, DoubleClickOnTheDeleteButtonDeletesOnce) {
    show_file(5);
    ButtonLog commands(panel_);
    HWND delete_button = button(DELETE_ID);
    select_only({4});
    SendMessageA(delete_button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(delete_button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    select_only({3});  // would go too, were the second click a delete
    SendMessageA(delete_button, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(delete_button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ((std::vector<WORD>{BN_CLICKED, BN_DOUBLECLICKED}), commands.notifications);
    EXPECT_EQ((Rows{row("1", "s1"), row("2", "s2"), row("3", "s3"), row("4", "s4", TICKED)}), rows());
}

TEST_F(PanelCommands, ExtractHandsTheCurrentSnapshotOver) {
    show_file(4);
    step_back(1, 2);
    press(EXTRACT_ID);
    EXPECT_EQ((Log{"extract 1 s2 [s2] 3 | 1 2* 3 4"}), log()) << "and no restore";
    EXPECT_EQ("1 2* 3 4", marks());
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1));
}

// One selected row is the snapshot the user means; none or several, the current one.
TEST_F(PanelCommands, ExtractHandsTheOneSelectedRowOver) {
    show_file(4);
    step_back(1, 2);
    const struct {
        std::initializer_list<int> selected;
        const char* extracted;
    } cases[] = {{{0}, "s1"}, {{3}, "s4"}, {{0, 3}, "s2"}, {{}, "s2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extracted);
        select_only(c.selected);
        callback_log().clear();
        press(EXTRACT_ID);
        EXPECT_EQ((Log{std::string("extract 1 ") + c.extracted + " [" + c.extracted + "] 3 | 1 2* 3 4"}), log());
    }
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(1)) << "extracting moves nothing";
}

TEST_F(PanelCommands, ExtractWithoutACallbackOrSnapshotDoesNothing) {
    show_file(2, true, false);
    press(EXTRACT_ID);
    add_file(2, "C:\\empty.txt", {});
    kiv_switch(2);
    press(EXTRACT_ID);
    kiv_switch(99);
    press(EXTRACT_ID);
    EXPECT_EQ(Log{}, log());
}

TEST_F(PanelCommands, OtherButtonNotificationsDoNothing) {
    show_file(3);
    select_only({2});
    for (WORD code : {WORD(BN_DOUBLECLICKED), WORD(BN_SETFOCUS), WORD(BN_KILLFOCUS)})
        SendMessageA(panel_, WM_COMMAND, MAKEWPARAM(DELETE_ID, code),
                     reinterpret_cast<LPARAM>(button(DELETE_ID)));
    SendMessageA(panel_, WM_COMMAND, MAKEWPARAM(EXTRACT_ID, BN_DOUBLECLICKED),
                 reinterpret_cast<LPARAM>(button(EXTRACT_ID)));
    SendMessageA(panel_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(Log{}, log());
    EXPECT_EQ(3, item_count(list()));
}

}  // namespace
