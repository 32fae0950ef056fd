// The flat buttons' looks, read back as pixels of the real windows: rest,
// pressed and the hover frame that the 10 ms timer draws.
#include <vector>

#include "panel_host.h"
#include "screenshot.h"

using namespace panel_test;

namespace {

constexpr int WIDTH = 28;
constexpr int HEIGHT = 14;

struct Frame {
    COLORREF top_left;
    COLORREF bottom_right;
};

class FlatButtons : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        if (HasFatalFailure()) return;
        // Something for both buttons to act on: a row to delete, a snapshot
        // to extract.
        add_file(1, "C:\\docs\\file.txt", {"s1", "s2", "s3"});
        kiv_switch(1);
        select_row(1);
        cursor_away();
        // Layout started the buttons' timers (WM_MOVE); let them see the cursor
        // elsewhere and stop.
        pump_messages(60);
    }

    void select_row(int row) const {
        LVITEMA item = {};
        item.state = item.stateMask = LVIS_SELECTED;
        SendMessageA(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }

    static COLORREF face() { return GetSysColor(COLOR_BTNFACE); }
    static COLORREF highlight() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
    static COLORREF shadow() { return GetSysColor(COLOR_BTNSHADOW); }

    static void cursor_away() { SetCursorPos(600, 700); }

    void cursor_on(HWND window) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        SetCursorPos(rect.left + 10, rect.top + 7);
        SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 7));
    }

    static COLORREF pixel(HWND window, int x, int y) {
        HDC dc = GetDC(window);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    }

    // Every pixel of the four edges, one edge at a time.
    static std::vector<COLORREF> line(HWND window, int x, int y, int dx, int dy, int length) {
        std::vector<COLORREF> pixels;
        for (int i = 0; i < length; ++i) pixels.push_back(pixel(window, x + i * dx, y + i * dy));
        return pixels;
    }
    static void expect_frame(HWND window, Frame frame) {
        // The top and left lines stop one pixel short of the right and bottom ones.
        using Pixels = std::vector<COLORREF>;
        EXPECT_EQ(Pixels(WIDTH - 1, frame.top_left), line(window, 0, 0, 1, 0, WIDTH - 1)) << "top";
        EXPECT_EQ(Pixels(HEIGHT - 1, frame.top_left), line(window, 0, 0, 0, 1, HEIGHT - 1)) << "left";
        EXPECT_EQ(Pixels(HEIGHT, frame.bottom_right), line(window, WIDTH - 1, 0, 0, 1, HEIGHT)) << "right";
        EXPECT_EQ(Pixels(WIDTH, frame.bottom_right), line(window, 0, HEIGHT - 1, 1, 0, WIDTH)) << "bottom";
    }

    // The icon: some black line art, and the face where the picture is white;
    // inside the focus rectangle, which a pressed button has since the press
    // gave it the focus.
    static void expect_icon(HWND window, COLORREF ink = GetSysColor(COLOR_BTNTEXT)) {
        int inked = 0, other = 0;
        for (int y = 2; y < HEIGHT - 2; ++y)
            for (int x = 2; x < WIDTH - 2; ++x) {
                COLORREF colour = pixel(window, x, y);
                if (colour == ink) ++inked;
                else if (colour != face()) ++other;
            }
        EXPECT_GT(inked, 10);
        EXPECT_EQ(0, other) << "white shows the face through";
        EXPECT_EQ(face(), pixel(window, 2, 2)) << "a white corner of the picture";
    }

    void repaint(HWND window) {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    }

    static bool timer_was_running(HWND window) { return KillTimer(window, 1) != FALSE; }
};

TEST_F(FlatButtons, ColoursAreDistinctOnThisSystem) {
    // Otherwise the looks below could not be told apart.
    EXPECT_NE(face(), highlight());
    EXPECT_NE(face(), shadow());
    EXPECT_NE(highlight(), shadow());
    EXPECT_NE(GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_GRAYTEXT));
}

// Delete looks disabled while no row it could delete is selected (none, or
// only row 0, which stays), Extract while there is no snapshot to hand over.
TEST_F(FlatButtons, AButtonWithNothingToActOnLooksDisabled) {
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT), ink = GetSysColor(COLOR_BTNTEXT);
    auto expect_looks = [&](COLORREF delete_ink, COLORREF extract_ink) {
        pump_messages(10);
        repaint(button(DELETE_ID));
        repaint(button(EXTRACT_ID));
        expect_icon(button(DELETE_ID), delete_ink);
        expect_icon(button(EXTRACT_ID), extract_ink);
    };
    {
        SCOPED_TRACE("row 1 selected");
        expect_looks(ink, ink);
    }
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED;
    SendMessageA(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    {
        SCOPED_TRACE("nothing selected");
        expect_looks(grey, ink);
    }
    select_row(0);
    {
        SCOPED_TRACE("row 0 selected");
        expect_looks(grey, ink);
    }
    add_file(2, "C:\\docs\\no extract.txt", {"t1", "t2"}, true, false);
    kiv_switch(2);
    select_row(1);
    {
        SCOPED_TRACE("a file without an ExtractProc");
        expect_looks(ink, grey);
    }
}

TEST_F(FlatButtons, RestLookIsAFaceFrameAroundTheIcon) {
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        repaint(button(id));
        expect_frame(button(id), {face(), face()});
        expect_icon(button(id));
    }
}

TEST_F(FlatButtons, PressedLookIsSunkenUntilRelease) {
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        HWND window = button(id);
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        UpdateWindow(window);
        expect_frame(window, {shadow(), highlight()});
        expect_icon(window);
        SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        UpdateWindow(window);
        expect_frame(window, {face(), face()});
    }
}

TEST_F(FlatButtons, HoverFrameIsRaisedWhileTheCursorIsOnTheButton) {
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        HWND window = button(id);
        cursor_on(window);
        ASSERT_TRUE(pump_until([&] { return pixel(window, 0, 0) == highlight(); }));
        expect_frame(window, {highlight(), shadow()});
        expect_icon(window);

        pump_messages(40);
        EXPECT_EQ(highlight(), pixel(window, 0, 0)) << "drawn again at every tick";

        cursor_away();
        ASSERT_TRUE(pump_until([&] { return pixel(window, 0, 0) == face(); }));
        expect_frame(window, {face(), face()});
        EXPECT_FALSE(timer_was_running(window)) << "the timer stops once the cursor is off";
    }
}

TEST_F(FlatButtons, PressAndDragOffEndsInTheRestLookWithoutAClick) {
    HWND window = button(EXTRACT_ID);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    UpdateWindow(window);
    expect_frame(window, {shadow(), highlight()});

    cursor_away();
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    ASSERT_TRUE(pump_until([&] { return pixel(window, 0, 0) == face(); }));
    expect_frame(window, {face(), face()});
    EXPECT_FALSE(timer_was_running(window));

    // Released outside: the next paint stays at rest.
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    repaint(window);
    expect_frame(window, {face(), face()});
}

TEST_F(FlatButtons, PressedButtonUnderTheCursorKeepsItsSunkenLook) {
    HWND window = button(DELETE_ID);
    cursor_on(window);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 7));
    pump_messages(60);
    expect_frame(window, {shadow(), highlight()});
    EXPECT_FALSE(timer_was_running(window)) << "a tick on a pressed button stops the timer";
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 7));
    UpdateWindow(window);
    expect_frame(window, {face(), face()});
    cursor_away();
}

TEST_F(FlatButtons, DoubleClickDoesNotPress) {
    HWND window = button(DELETE_ID);
    SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    repaint(window);
    expect_frame(window, {face(), face()});
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(FlatButtons, MovingTheButtonsRepaintsThemAndStartsTheirTimers) {
    SetWindowPos(panel_, nullptr, 0, 0, 260, 180, SWP_NOMOVE | SWP_NOZORDER);
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(timer_was_running(button(id)));
    }
    SetWindowPos(panel_, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    pump_messages(60);
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(timer_was_running(button(id))) << "stopped at the first tick, the cursor elsewhere";
        expect_frame(button(id), {face(), face()});
    }
}

// Each panel draws its own buttons: an older panel's stay painted and
// pressable once a newer one exists.
TEST_F(FlatButtons, EachOfTwoPanelsPaintsItsOwnButtons) {
    HWND newer_page = create_page(300, 200);
    HWND newer = create_panel(newer_page, 300, 200);
    ASSERT_NE(nullptr, newer);
    kiv_switch(1);
    SetWindowPos(newer_page, nullptr, 0, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pump_messages(60);
    for (HWND panel : {panel_, newer}) {
        SCOPED_TRACE(panel == panel_ ? "older" : "newer");
        HWND window = GetDlgItem(panel, EXTRACT_ID);
        repaint(window);
        expect_frame(window, {face(), face()});
        // The older panel shows no history any more: its Extract has nothing to hand over.
        expect_icon(window, panel == panel_ ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT));
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        UpdateWindow(window);
        expect_frame(window, {shadow(), highlight()});
        SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        UpdateWindow(window);
        expect_frame(window, {face(), face()});
    }
    DestroyWindow(newer_page);
}

// A host that sends WM_INITDIALOG again keeps a working panel: its buttons
// are subclassed once (wrapped twice, the procedure called itself until the
// stack ran out) and its list keeps its three columns.
TEST_F(FlatButtons, RepeatedInitialisationKeepsThePanel) {
    for (int i = 0; i < 2; ++i) SendMessageA(panel_, WM_INITDIALOG, 0, 0);
    pump_messages(60);
    HWND window = button(DELETE_ID);
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    UpdateWindow(window);
    expect_frame(window, {shadow(), highlight()});
    expect_icon(window);
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    UpdateWindow(window);
    expect_frame(window, {face(), face()});
    HWND header = reinterpret_cast<HWND>(SendMessageA(list(), LVM_GETHEADER, 0, 0));
    EXPECT_EQ(3, SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(300, rect_in_parent(list()).right) << "laid out again";
}

}  // namespace

namespace {

// A black-face scheme as a high-contrast theme sets it. The system colours
// are the prefix's, so this suite runs in a prefix of its own (CMakeLists).
class HighContrast : public FlatButtons {
protected:
    void SetUp() override {
        const int elements[] = {COLOR_BTNFACE,  COLOR_BTNTEXT,   COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,
                                COLOR_3DDKSHADOW, COLOR_GRAYTEXT, COLOR_WINDOW,       COLOR_WINDOWTEXT,
                                COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
        const COLORREF black_scheme[] = {RGB(0, 0, 0),     RGB(255, 255, 255), RGB(255, 255, 255),
                                         RGB(128, 128, 128), RGB(255, 255, 255), RGB(63, 242, 63),
                                         RGB(0, 0, 0),     RGB(255, 255, 255), RGB(26, 235, 255),
                                         RGB(0, 0, 0)};
        for (int element : elements) {
            elements_.push_back(element);
            saved_.push_back(GetSysColor(element));
        }
        SetSysColors(static_cast<int>(elements_.size()), elements_.data(), black_scheme);
        FlatButtons::SetUp();
        // Windows tells only top-level windows; a host passes it on to its
        // panel, and so the common controls of the process hear of it too.
        SendMessageA(panel_, WM_SYSCOLORCHANGE, 0, 0);
    }
    void TearDown() override {
        SetSysColors(static_cast<int>(elements_.size()), elements_.data(), saved_.data());
        SendMessageA(panel_, WM_SYSCOLORCHANGE, 0, 0);
        FlatButtons::TearDown();
    }

    std::vector<int> elements_;
    std::vector<COLORREF> saved_;
};

// The pictures are masks in the button-text colour: white on the black face.
TEST_F(HighContrast, IconsShowOnABlackFace) {
    ASSERT_EQ(RGB(0, 0, 0), face());
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        repaint(button(id));
        expect_icon(button(id), RGB(255, 255, 255));
    }
}

// A change of the scheme while the panel is shown reaches the buttons.
TEST_F(HighContrast, ThePanelFollowsAChangeOfTheColours) {
    const int element = COLOR_BTNTEXT;
    const COLORREF yellow = RGB(255, 255, 0);
    SetSysColors(1, &element, &yellow);
    SendMessageA(panel_, WM_SYSCOLORCHANGE, 0, 0);
    for (int id : {DELETE_ID, EXTRACT_ID}) {
        SCOPED_TRACE(id);
        repaint(button(id));
        expect_icon(button(id), yellow);
    }
}

TEST_F(HighContrast, Screenshot) {
    add_file(2, "C:\\docs\\report.txt", {"Open", "Typing", "Paste", "Delete word", "Bold"});
    kiv_switch(2);
    ASSERT_EQ(1, kiv_backward(2));
    select_row(1);
    RedrawWindow(page_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(100);
    std::string file = screenshot_path("panel-high-contrast.png");
    EXPECT_TRUE(save_png(page_, file)) << file;
}

}  // namespace
