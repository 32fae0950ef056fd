// The panel worked as a keyboard user works it, with real key messages
// through the host's dialog manager (IsDialogMessage on the tab page) and
// the controls' procedures: Space, Enter and a double-click on a row jump
// there exactly as a click on its check box does; the Delete key presses
// Delete; Tab goes list, Delete, Extract; a focused button shows a focus
// rectangle and Space or Enter presses it; right-click, Shift+F10 and the
// Apps key open the context menu.
#include <functional>
#include <string>
#include <vector>

#include "list_view_check_box.h"
#include "panel_host.h"

using namespace panel_test;

namespace {

using Log = std::vector<std::string>;

// What a gesture left: the host's callbacks, the marks and the modes.
struct Outcome {
    Log log;
    std::string marks;
    int undo_state;
    int can_backward;
    int can_forward;
    bool operator==(const Outcome& other) const {
        return log == other.log && marks == other.marks && undo_state == other.undo_state &&
               can_backward == other.can_backward && can_forward == other.can_forward;
    }
};
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "{";
    for (const std::string& line : outcome.log) out << "[" << line << "] ";
    return out << outcome.marks << ", undo state " << outcome.undo_state << ", back " << outcome.can_backward
               << ", forward " << outcome.can_forward << "}";
}

class PanelKeyboard : public PanelTest {
protected:
    explicit PanelKeyboard(LANGID language = 0x0409) : PanelTest(language) {}
    void SetUp() override {
        PanelTest::SetUp();
        if (HasFatalFailure()) return;
        add_file(1, "C:\\docs\\file.txt", {"s1", "s2", "s3", "s4"});
        kiv_switch(1);
        ASSERT_EQ(1, kiv_backward(1));
        ASSERT_EQ(1, kiv_backward(1));  // position 1
        callback_log().clear();
        watched_list = list();
    }
    void TearDown() override {
        watched_list = nullptr;
        PanelTest::TearDown();
    }

public:
    // The host's message loop: its dialog manager sees every message first.
    void pump_as_host() {
        MSG message;
        DWORD until = GetTickCount() + 30;
        while (static_cast<int>(until - GetTickCount()) > 0) {
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (IsDialogMessageA(page_, &message)) continue;
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            Sleep(1);
        }
    }
    // A key pressed and released on the window with the focus.
    void press_key(WPARAM key, bool system = false) {
        HWND focus = GetFocus();
        PostMessageA(focus, system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1);
        PostMessageA(focus, system ? WM_SYSKEYUP : WM_KEYUP, key, 0xC0000001);
        pump_as_host();
    }
    // The keyboard focus, in the host's window made the active one first:
    // other programs on the display may have taken the activation, and a
    // window of an inactive thread keeps no focus.
    void focus(HWND window) const {
        HWND root = GetAncestor(window, GA_ROOT);
        if (GetActiveWindow() != root) {
            SetForegroundWindow(root);
            SetActiveWindow(root);
        }
        SetFocus(window);
        ASSERT_EQ(window, GetFocus());
    }
    void focus_row(int row) {
        LVITEMA item = {};
        item.state = item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessageA(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        focus(list());
    }
    void post_mouse(std::initializer_list<UINT> messages, POINT at) {
        for (UINT message : messages) {
            WPARAM keys = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ? MK_LBUTTON
                          : message == WM_RBUTTONDOWN                              ? MK_RBUTTON
                                                                                   : 0;
            PostMessageA(list(), message, keys, MAKELPARAM(at.x, at.y));
        }
        pump_as_host();
    }
    POINT box_of(int row) const {
        win_test::CheckBoxSpan span = win_test::check_box_span(list(), row);
        return {(span.first + span.last) / 2, span.middle_y};
    }
    POINT text_of(int row) const {
        RECT operation = {LVIR_BOUNDS, 2, 0, 0};
        SendMessageA(list(), LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&operation));
        return {(operation.left + operation.right) / 2, (operation.top + operation.bottom) / 2};
    }
    Outcome outcome() const {
        return {callback_log(), compact_rows(list()), kiv_undo_state(1), kiv_can_backward(1), kiv_can_forward(1)};
    }
    static COLORREF pixel(HWND window, int x, int y) {
        HDC dc = GetDC(window);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    }
};

// Each gesture from the same start, the host accepting and refusing the
// snapshot: the same callbacks, marks and modes as the click on row 3's box.
TEST_F(PanelKeyboard, SpaceEnterAndADoubleClickJumpAsAClickOnTheBoxDoes) {
    struct Gesture {
        const char* name;
        std::function<void(PanelKeyboard&)> perform;
    };
    const Gesture gestures[] = {
        {"click on the box", [](PanelKeyboard& t) { t.post_mouse({WM_LBUTTONDOWN, WM_LBUTTONUP}, t.box_of(3)); }},
        {"Space", [](PanelKeyboard& t) { t.focus_row(3); t.press_key(VK_SPACE); }},
        {"Enter", [](PanelKeyboard& t) { t.focus_row(3); t.press_key(VK_RETURN); }},
        {"double click on the text",
         [](PanelKeyboard& t) {
             t.post_mouse({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, t.text_of(3));
         }},
    };
    for (int answer : {1, 0}) {
        std::vector<Outcome> outcomes;
        for (const Gesture& gesture : gestures) {
            SCOPED_TRACE(gesture.name);
            // Back to position 1 in the mode a step leaves.
            restore_answer = 1;
            kiv_switch(1);
            while (kiv_can_backward(1)) kiv_backward(1);
            ASSERT_EQ(1, kiv_forward(1));
            callback_log().clear();
            restore_answer = answer;
            gesture.perform(*this);
            outcomes.push_back(outcome());
        }
        SCOPED_TRACE(answer ? "the host applies the snapshot" : "the host refuses it");
        EXPECT_EQ((Log{"restore 1 s4 [s4] 3 | 1 2 3 4*"}), outcomes[0].log);
        for (std::size_t i = 1; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[0], outcomes[i]) << gestures[i].name;
    }
}

TEST_F(PanelKeyboard, TheDeleteKeyPressesDelete) {
    focus_row(2);
    press_key(VK_DELETE);
    EXPECT_EQ("1 2* 3", compact_rows(list()));
    EXPECT_EQ(Log{}, callback_log()) << "not the current row";
    EXPECT_EQ(list(), GetFocus());
}

TEST_F(PanelKeyboard, TabGoesFromTheListToDeleteToExtractAndBack) {
    focus(list());
    press_key(VK_TAB);
    EXPECT_EQ(button(DELETE_ID), GetFocus());
    press_key(VK_TAB);
    EXPECT_EQ(button(EXTRACT_ID), GetFocus());
    press_key(VK_TAB);
    EXPECT_EQ(list(), GetFocus());
}

TEST_F(PanelKeyboard, SpaceAndEnterPressTheFocusedButton) {
    for (WPARAM key : {VK_SPACE, VK_RETURN}) {
        SCOPED_TRACE(key == VK_SPACE ? "Space" : "Enter");
        callback_log().clear();
        focus(button(EXTRACT_ID));
        press_key(key);
        EXPECT_EQ((Log{"extract 1 s2 [s2] 3 | 1 2* 3 4"}), callback_log());
    }
}

// Dotted, over a line one pixel inside the frame.
TEST_F(PanelKeyboard, AFocusedButtonShowsAFocusRectangle) {
    auto focus_pixels = [&](HWND window) {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        int changed = 0;
        for (int x = 2; x < 26; ++x)
            if (pixel(window, x, 1) != GetSysColor(COLOR_BTNFACE)) ++changed;
        return changed;
    };
    // Keyboard cues on, as the dialog manager turns them on at the first Tab.
    SendMessageA(panel_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        focus(list());
        EXPECT_EQ(0, focus_pixels(button(id)));
        focus(button(id));
        EXPECT_GT(focus_pixels(button(id)), 5);
    }
}

// The menu runs a loop of its own: a timer in it reads the menu and picks
// an item by its mnemonic, or closes it.
struct MenuSeen {
    std::vector<std::string> items;
    std::vector<bool> enabled;
    WPARAM choice = 0;  // the mnemonic to type, 0 to close the menu
};
MenuSeen* menu_seen = nullptr;

void CALLBACK read_menu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND window = FindWindowA("#32768", nullptr);
    if (!window || !menu_seen) return;
    KillTimer(nullptr, id);
    auto menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        menu_seen->items.push_back(text);
        menu_seen->enabled.push_back(!(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED));
    }
    if (menu_seen->choice) PostMessageA(window, WM_CHAR, menu_seen->choice, 1);
    else EndMenu();
}

// The menu that opening opens, read and then closed, or left by typing choice.
MenuSeen menu_opened_by(const std::function<void()>& opening, WPARAM choice = 0) {
    MenuSeen seen;
    seen.choice = choice;
    menu_seen = &seen;
    SetTimer(nullptr, 0, 20, read_menu);
    opening();
    menu_seen = nullptr;
    return seen;
}

TEST_F(PanelKeyboard, RightClickShiftF10AndTheAppsKeyOpenTheContextMenu) {
    struct Opening {
        const char* name;
        std::function<void(PanelKeyboard&)> perform;
    };
    const Opening openings[] = {
        {"right click", [](PanelKeyboard& t) { t.post_mouse({WM_RBUTTONDOWN, WM_RBUTTONUP}, t.text_of(2)); }},
        {"Shift+F10",
         [](PanelKeyboard& t) {
             BYTE keys[256] = {};
             GetKeyboardState(keys);
             keys[VK_SHIFT] = 0x80;
             SetKeyboardState(keys);
             t.press_key(VK_F10, true);
             keys[VK_SHIFT] = 0;
             SetKeyboardState(keys);
         }},
        {"Apps", [](PanelKeyboard& t) { t.press_key(VK_APPS); }},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.name);
        focus_row(2);
        MenuSeen seen = menu_opened_by([&] { opening.perform(*this); });
        EXPECT_EQ((std::vector<std::string>{"&Jump here", "&Delete", "E&xtract"}), seen.items);
        EXPECT_EQ((std::vector<bool>{true, true, true}), seen.enabled);
    }
    EXPECT_EQ(Log{}, callback_log()) << "closed without a choice";
}

TEST_F(PanelKeyboard, TheMenusItemsDoWhatTheyName) {
    auto choose = [&](WPARAM mnemonic) {
        callback_log().clear();
        focus_row(2);
        menu_opened_by([&] { press_key(VK_APPS); }, mnemonic);
    };
    choose('x');
    EXPECT_EQ((Log{"extract 1 s3 [s3] 3 | 1 2* 3 4"}), callback_log()) << "the selected row";
    choose('j');
    EXPECT_EQ((Log{"restore 1 s3 [s3] 3 | 1 2 3* 4"}), callback_log());
    choose('d');
    EXPECT_EQ("1 2* 3", compact_rows(list())) << "the current row went, the one before it is current";
}

// Row 0 can never be deleted, and a file without an ExtractProc has nothing
// to extract: the menu greys what would do nothing.
TEST_F(PanelKeyboard, TheMenuGreysWhatWouldDoNothing) {
    add_file(2, "C:\\docs\\plain.txt", {"p1", "p2"}, true, false);
    kiv_switch(2);
    focus_row(0);
    MenuSeen seen = menu_opened_by([&] { press_key(VK_APPS); });
    EXPECT_EQ((std::vector<bool>{true, false, false}), seen.enabled);
}

// The tooltip window whose tools are the panel's.
struct TipsSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK find_tips(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TipsSearch*>(context);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, TOOLTIPS_CLASSA) != 0) return TRUE;
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    if (!SendMessageA(window, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)) || tool.hwnd != search->owner)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND tooltips_of(HWND panel) {
    TipsSearch search = {panel, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), find_tips, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The buttons' names as tooltips: on hover (the tooltip follows the mouse
// over each button) and while a button has the keyboard focus.
TEST_F(PanelKeyboard, ButtonsNameThemselvesInTooltips) {
    HWND tips = tooltips_of(panel_);
    ASSERT_NE(nullptr, tips);
    EXPECT_EQ(4, SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0)) << "each button on hover and on focus";
    struct Tip {
        int id;
        const char* text;
    };
    for (Tip tip : {Tip{DELETE_ID, "Delete"}, Tip{EXTRACT_ID, "Extract"}}) {
        SCOPED_TRACE(tip.text);
        char text[64] = {};
        TTTOOLINFOA tool = {};
        tool.cbSize = sizeof tool;
        tool.hwnd = panel_;
        tool.uId = reinterpret_cast<UINT_PTR>(button(tip.id));
        tool.lpszText = text;
        SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(tip.text, text) << "on hover";

        focus(button(tip.id));
        EXPECT_TRUE(IsWindowVisible(tips)) << "on keyboard focus";
        focus(list());
        EXPECT_FALSE(IsWindowVisible(tips));
    }
}

// The tooltip window is owned by the host's top-level window, so the panel
// destroys it itself.
TEST_F(PanelKeyboard, TheTooltipsGoWithThePanel) {
    HWND tips = tooltips_of(panel_);
    ASSERT_NE(nullptr, tips);
    DestroyWindow(page_);
    page_ = nullptr;
    panel_ = nullptr;
    EXPECT_FALSE(IsWindow(tips));
}

// What the list view asks for when the mouse rests on a row.
std::string info_tip(HWND panel, int row) {
    char text[256] = "the row's own text";
    NMLVGETINFOTIPA tip = {};
    tip.hdr = {GetDlgItem(panel, LIST_ID), static_cast<UINT_PTR>(LIST_ID), LVN_GETINFOTIPA};
    tip.pszText = text;
    tip.cchTextMax = sizeof text;
    tip.iItem = row;
    SendMessageA(panel, WM_NOTIFY, LIST_ID, reinterpret_cast<LPARAM>(&tip));
    return text;
}

std::string today() {
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    char date[64] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof date);
    return date;
}

// A row's tip: the operation in full, which the column may cut, the local
// time it was recorded and its size in bytes.
TEST_F(PanelKeyboard, ARowsTipNamesItsSnapshotInFull) {
    EXPECT_TRUE(SendMessageA(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_INFOTIP);
    const std::string name(79, 'n');  // as long as an operation is kept
    ASSERT_EQ(1, push(1, name.c_str()));
    const std::string tip = info_tip(panel_, 2);  // the redo tail went
    ASSERT_EQ(name + "\nRecorded " + today() + " ", tip.substr(0, name.size() + 11 + today().size()));
    EXPECT_EQ("\n80 bytes", tip.substr(tip.rfind('\n'))) << "the name and its zero";
    EXPECT_EQ("s2\nRecorded " + today(), info_tip(panel_, 1).substr(0, 12 + today().size()));
    EXPECT_EQ("the row's own text", info_tip(panel_, 9)) << "no such row";
}

class ChinesePanelKeyboard : public PanelKeyboard {
protected:
    ChinesePanelKeyboard() : PanelKeyboard(0x0804) {}
};

TEST_F(ChinesePanelKeyboard, TheMenuAndTheTipsAreChinese) {
    focus_row(2);
    MenuSeen seen = menu_opened_by([&] { press_key(VK_APPS); });
    EXPECT_EQ((std::vector<std::string>{"\xCC\xF8\xB5\xBD\xB4\xCB\xB4\xA6(&J)",  // 跳到此处
                                        "\xC9\xBE\xB3\xFD(&D)",                  // 删除
                                        "\xCC\xE1\xC8\xA1(&X)"}),                // 提取
              seen.items);
    const std::string tip = info_tip(panel_, 1);
    EXPECT_EQ("s2\n\xBC\xC7\xC2\xBC\xD3\xDA ", tip.substr(0, 10)) << "记录于";
    EXPECT_EQ("\n3 \xD7\xD6\xBD\xDA", tip.substr(tip.rfind('\n'))) << "字节";
}

}  // namespace
