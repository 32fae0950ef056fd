#include "flat_button.h"

#include <initializer_list>

#include "dc_guards.h"
#include "library.h"
#include "resource.h"
#include "win_handles.h"

namespace kiv {

namespace {

constexpr UINT_PTR HOVER_TIMER = 1;
constexpr UINT HOVER_INTERVAL_MS = 10;
constexpr int BUTTON_WIDTH = 28;
constexpr int BUTTON_HEIGHT = 14;

FlatButton with_system_colours() {
    FlatButton button = {};
    button.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    button.shadow = GetSysColor(COLOR_BTNSHADOW);
    button.dark_shadow = GetSysColor(COLOR_3DDKSHADOW);
    button.face = GetSysColor(COLOR_BTNFACE);
    button.gray_text = GetSysColor(COLOR_GRAYTEXT);
    button.button_text = GetSysColor(COLOR_BTNTEXT);
    return button;
}

FlatButton* record_of(HWND window) {
    if (window == delete_button.window) return &delete_button;
    if (window == extract_button.window) return &extract_button;
    return nullptr;
}

HICON icon_of(const FlatButton& button) {
    return &button == &delete_button ? delete_icon : extract_icon;
}

void load_icon(int bitmap, HIMAGELIST& images, HICON& icon) {
    images = ImageList_LoadImageA(static_cast<HINSTANCE>(library().module_instance), MAKEINTRESOURCEA(bitmap), BUTTON_WIDTH, 1,
                                  RGB(255, 255, 255), IMAGE_BITMAP, 0);
    icon = images ? ImageList_GetIcon(images, 0, ILD_NORMAL) : nullptr;
}

void set_pressed(HWND window, int pressed) {
    if (FlatButton* button = record_of(window)) button->pressed = pressed;
    InvalidateRect(window, nullptr, TRUE);
}

void start_hover_timer(HWND window) { SetTimer(window, HOVER_TIMER, HOVER_INTERVAL_MS, hover_timer_proc); }

// The erase that InvalidateRect asked for reaches the Button class during
// BeginPaint and fills the face; here only the frame and the icon.
void paint(HWND window) {
    PaintDC dc(window);
    const FlatButton* button = record_of(window);
    if (!button || !dc.get()) return;
    if (button->pressed)
        draw_frame(dc.get(), 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, button->shadow, button->highlight);
    else
        draw_frame(dc.get(), 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, button->face, button->face);
    SetBkMode(dc.get(), TRANSPARENT);
    if (HICON icon = icon_of(*button))
        DrawIconEx(dc.get(), 1, 1, icon, BUTTON_WIDTH - 1, BUTTON_HEIGHT - 1, 0, nullptr, DI_NORMAL);
}

void fill(HDC dc, HBRUSH brush, int left, int top, int right, int bottom) {
    RECT rect = {left, top, right, bottom};
    FillRect(dc, &rect, brush);
}

}  // namespace

FlatButton delete_button = with_system_colours();
FlatButton extract_button = with_system_colours();
WNDPROC button_class_proc = nullptr;
HIMAGELIST delete_images = nullptr;
HIMAGELIST extract_images = nullptr;
HICON delete_icon = nullptr;
HICON extract_icon = nullptr;

void load_button_icons() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    load_icon(IDB_DELETE, delete_images, delete_icon);
    load_icon(IDB_EXTRACT, extract_images, extract_icon);
}

void subclass_buttons(HWND delete_window, HWND extract_window) {
    delete_button.window = delete_window;
    extract_button.window = extract_window;
    // Both are of the one Button class, so the delete button's procedure
    // serves both.
    if (auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(delete_window, GWLP_WNDPROC)))
        button_class_proc = proc;
    auto flat = reinterpret_cast<LONG_PTR>(&flat_button_proc);
    SetWindowLongPtrA(delete_window, GWLP_WNDPROC, flat);
    SetWindowLongPtrA(extract_window, GWLP_WNDPROC, flat);
}

void forget_buttons_of(HWND dialog) {
    for (FlatButton* button : {&delete_button, &extract_button})
        if (button->window && GetParent(button->window) == dialog) {
            button->window = nullptr;
            button->pressed = 0;
        }
}

LRESULT CALLBACK flat_button_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: set_pressed(window, 1); break;
    case WM_LBUTTONUP: set_pressed(window, 0); break;
    case WM_MOUSEMOVE: start_hover_timer(window); break;
    case WM_MOVE:
        InvalidateRect(window, nullptr, TRUE);
        start_hover_timer(window);
        break;
    case WM_PAINT: paint(window); return 0;
    }
    return CallWindowProcA(button_class_proc, window, message, wParam, lParam);
}

void CALLBACK hover_timer_proc(HWND window, UINT, UINT_PTR, DWORD) {
    POINT cursor = {};
    RECT rect = {};
    GetCursorPos(&cursor);
    GetWindowRect(window, &rect);
    FlatButton* button = record_of(window);
    bool inside = PtInRect(&rect, cursor) != FALSE;
    if (button && !button->pressed && inside) {
        // Straight onto the window, again at every tick while the cursor stays.
        WindowDC dc(window);
        if (dc.get())
            draw_frame(dc.get(), 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                       button->highlight, button->shadow);
        return;
    }
    KillTimer(window, HOVER_TIMER);
    if (button && !inside) button->pressed = 0;
    InvalidateRect(window, nullptr, TRUE);
}

// The right and bottom lines lie on the box's last column and row, so that
// all four edges show inside a window of the box's size.
void draw_frame(HDC dc, int x, int y, int width, int height, COLORREF top_left,
                COLORREF bottom_right) {
    int right = x + width - 1;
    int bottom = y + height - 1;
    {
        UniqueBrush brush(CreateSolidBrush(top_left));
        fill(dc, brush.get(), x, y, right, y + 1);
        fill(dc, brush.get(), x, y, x + 1, bottom);
    }
    UniqueBrush brush(CreateSolidBrush(bottom_right));
    fill(dc, brush.get(), right, y, right + 1, y + height);
    fill(dc, brush.get(), x, bottom, x + width, bottom + 1);
}

}  // namespace kiv
