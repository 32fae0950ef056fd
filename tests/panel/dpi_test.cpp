// The panel at the DPI of its screen. These suites run in Wine prefixes of
// their own whose LogPixels is 96, 144 or 192 (make test runs each), as a
// per-monitor aware process: the buttons, their pictures, the strip below
// the list and the column widths scale, and the registry keeps the widths
// in 96-DPI units.
#include <algorithm>
#include <string>

#include "button_pictures.h"
#include "panel_host.h"
#include "screenshot.h"

using namespace panel_test;

namespace {

// What the prefix was booted with; 96 where it says nothing.
UINT prefix_dpi() {
    DWORD dpi = 0, size = sizeof dpi;
    if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", RRF_RT_REG_DWORD, nullptr,
                     &dpi, &size) != ERROR_SUCCESS)
        return 96;
    return dpi;
}

int at_dpi(int size_at_96) { return MulDiv(size_at_96, static_cast<int>(prefix_dpi()), 96); }

// Windows gives an unaware process 96 DPI and stretches its windows; a
// per-monitor aware one sees the real DPI, as the demo editor does.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (set) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per monitor, version 2
}

UINT window_dpi(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    auto get = reinterpret_cast<GetDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    return get ? get(window) : 0;
}

const ButtonPicture* picture_of(int id) {
    for (const ButtonPicture& picture : button_pictures)
        if (picture.id == id) return &picture;
    return nullptr;
}

class PanelDpi : public PanelTest {
protected:
    static void SetUpTestSuite() { become_dpi_aware(); }
    // Both buttons have something to act on, so they show their pictures in
    // the button-text colour.
    void SetUp() override {
        PanelTest::SetUp();
        if (HasFatalFailure()) return;
        add_file(1, "C:\\docs\\file.txt", {"s1", "s2", "s3"});
        kiv_switch(1);
        LVITEMA item = {};
        item.state = item.stateMask = LVIS_SELECTED;
        SendMessageA(list(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
    }

    static COLORREF pixel(HWND window, int x, int y) {
        HDC dc = GetDC(window);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    }

    // The button shows exactly the picture of its scale, centred, in the
    // button-text colour on the face.
    void expect_picture(HWND button, int picture_id) {
        const ButtonPicture* picture = picture_of(picture_id);
        ASSERT_NE(nullptr, picture);
        RECT client = {};
        GetClientRect(button, &client);
        const int left = (client.right - picture->width) / 2;
        const int top = (client.bottom - picture->height) / 2;
        InvalidateRect(button, nullptr, TRUE);
        UpdateWindow(button);
        int wrong = 0;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
                COLORREF colour = pixel(button, left + x, top + y);
                bool ink = picture->rows[y][x] == '#';
                // The edge of the button holds its frame, and within one pixel
                // of it the focus rectangle.
                if (!ink && (left + x < 2 || top + y < 2 || left + x >= client.right - 2 ||
                             top + y >= client.bottom - 2))
                    continue;
                if (colour != (ink ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_BTNFACE))) ++wrong;
            }
        EXPECT_EQ(0, wrong) << "pixels that differ from picture " << picture_id;
    }

    // Operations takes what the other two columns and the room of the
    // vertical scroll bar leave, and at least its own width.
    int operations_width(UINT dpi) const {
        RECT client = {};
        GetClientRect(list(), &client);
        if (!(GetWindowLongA(list(), GWL_STYLE) & WS_VSCROLL)) client.right -= GetSystemMetrics(SM_CXVSCROLL);
        int left_over = client.right - static_cast<int>(SendMessageA(list(), LVM_GETCOLUMNWIDTH, 0, 0)) -
                        static_cast<int>(SendMessageA(list(), LVM_GETCOLUMNWIDTH, 1, 0));
        return std::max(MulDiv(187, static_cast<int>(dpi), 96), left_over);
    }
};


TEST_F(PanelDpi, TheProcessSeesThePrefixDpi) {
    EXPECT_EQ(prefix_dpi(), window_dpi(panel_));
}

TEST_F(PanelDpi, ButtonsAndTheStripScale) {
    auto expect_rect = [](HWND window, int left, int top, int width, int height) {
        RECT rect = rect_in_parent(window);
        EXPECT_EQ(left, rect.left);
        EXPECT_EQ(top, rect.top);
        EXPECT_EQ(width, rect.right - rect.left);
        EXPECT_EQ(height, rect.bottom - rect.top);
    };
    const int width = 300, height = 200;
    {
        SCOPED_TRACE("Delete");
        expect_rect(button(DELETE_ID), width - at_dpi(32), height - at_dpi(15), at_dpi(28), at_dpi(14));
    }
    {
        SCOPED_TRACE("Extract");
        expect_rect(button(EXTRACT_ID), width - at_dpi(62), height - at_dpi(15), at_dpi(28), at_dpi(14));
    }
    {
        SCOPED_TRACE("list");
        expect_rect(list(), 0, 0, width, height - at_dpi(16));
    }
}

TEST_F(PanelDpi, ButtonsShowThePictureOfTheirScale) {
    const UINT dpi = prefix_dpi();
    const int scale = dpi <= 120 ? 100 : dpi <= 168 ? 150 : 200;
    const int delete_picture = scale == 100 ? 128 : scale == 150 ? 140 : 141;
    const int extract_picture = scale == 100 ? 132 : scale == 150 ? 142 : 143;
    {
        SCOPED_TRACE("Delete");
        expect_picture(button(DELETE_ID), delete_picture);
    }
    {
        SCOPED_TRACE("Extract");
        expect_picture(button(EXTRACT_ID), extract_picture);
    }
}


TEST_F(PanelDpi, ColumnsAreAsWideAsTheirWidthsAt96Dpi) {
    EXPECT_EQ(at_dpi(40), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_EQ(at_dpi(50), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_EQ(operations_width(prefix_dpi()), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 2, 0));
}

TEST_F(PanelDpi, TheRegistryKeepsWidthsIn96DpiUnits) {
    SendMessageA(list(), LVM_SETCOLUMNWIDTH, 1, at_dpi(70));
    end_library();
    EXPECT_EQ(70u, read_width(host_key_, "width1"));
    EXPECT_EQ(187u, read_width(host_key_, "width2"));
}

// A panel whose parent moved to a screen of another DPI lays itself out for
// that DPI: a host that hands its panel WM_DPICHANGED with the new DPI.
TEST_F(PanelDpi, ANewDpiLaysThePanelOutAgain) {
    const UINT dpi = prefix_dpi() == 192 ? 96 : 192;
    SendMessageA(panel_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
    RECT rect = rect_in_parent(button(DELETE_ID));
    EXPECT_EQ(MulDiv(28, static_cast<int>(dpi), 96), rect.right - rect.left);
    EXPECT_EQ(MulDiv(14, static_cast<int>(dpi), 96), rect.bottom - rect.top);
    EXPECT_EQ(MulDiv(50, static_cast<int>(dpi), 96), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 1, 0))
        << "the same width at 96 DPI";
    EXPECT_EQ(operations_width(dpi), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 2, 0));
    expect_picture(button(EXTRACT_ID), dpi == 96 ? 132 : 143);

    // The parent's DPI, asked again after the parent has taken it.
    SendMessageA(panel_, WM_DPICHANGED_AFTERPARENT, 0, 0);
    rect = rect_in_parent(button(DELETE_ID));
    EXPECT_EQ(at_dpi(28), rect.right - rect.left);
    EXPECT_EQ(at_dpi(50), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 1, 0));
    EXPECT_EQ(operations_width(prefix_dpi()), SendMessageA(list(), LVM_GETCOLUMNWIDTH, 2, 0));
}

TEST_F(PanelDpi, Screenshot) {
    const std::string name = "panel-dpi-" + std::to_string(prefix_dpi()) + ".png";
    ShowWindow(page_, SW_HIDE);  // the picture's page takes its place
    take_panel_screenshot(name.c_str(), "C:\\docs\\report.txt",
                          {"Open", "Typing", "Paste", "Delete word", "Bold"}, at_dpi(320), at_dpi(180));
}

}  // namespace
