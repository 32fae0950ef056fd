#include "flat_button.h"

#include <initializer_list>

#include "dc_guards.h"
#include "library.h"
#include "panel_window.h"
#include "resource.h"
#include "subclass.h"

namespace kiv {

namespace {

constexpr UINT_PTR HOVER_TIMER = 1;
constexpr UINT HOVER_INTERVAL_MS = 10;
constexpr int BUTTON_WIDTH = 28;
constexpr int BUTTON_HEIGHT = 14;

struct ButtonOf {
    FlatButton* button = nullptr;
    const ButtonLooks* looks = nullptr;
};

// The button's record in its panel; none once the panel has gone.
ButtonOf button_of(HWND window) {
    PanelWindow* panel = panel_window_of(GetParent(window));
    if (!panel) return {};
    for (FlatButton* button : {&panel->delete_button, &panel->extract_button})
        if (button->window == window) return {button, &panel->looks};
    return {};
}

void load_picture(int bitmap, UniqueImageList& images, UniqueIcon& icon) {
    images.reset(ImageList_LoadImageA(static_cast<HINSTANCE>(library().module_instance),
                                      MAKEINTRESOURCEA(bitmap), BUTTON_WIDTH, 1, RGB(255, 255, 255),
                                      IMAGE_BITMAP, 0));
    icon.reset(images ? ImageList_GetIcon(images.get(), 0, ILD_NORMAL) : nullptr);
}

void set_pressed(HWND window, int pressed) {
    if (FlatButton* button = button_of(window).button) button->pressed = pressed;
    InvalidateRect(window, nullptr, TRUE);
}

// No timer procedure of kiv's: the tick comes through the button's
// procedure, so that a timer still running once kiv has given the procedure
// back reaches the Button class, which ignores it.
void start_hover_timer(HWND window) { SetTimer(window, HOVER_TIMER, HOVER_INTERVAL_MS, nullptr); }

// The erase that InvalidateRect asked for reaches the Button class during
// BeginPaint and fills the face; here only the frame and the icon.
void paint(HWND window) {
    PaintDC dc(window);
    ButtonOf found = button_of(window);
    if (!found.button || !dc.get()) return;
    const ButtonLooks& looks = *found.looks;
    if (found.button->pressed)
        draw_frame(dc.get(), 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, looks.shadow, looks.highlight);
    else
        draw_frame(dc.get(), 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, looks.face, looks.face);
    SetBkMode(dc.get(), TRANSPARENT);
    if (HICON icon = found.button->icon)
        DrawIconEx(dc.get(), 1, 1, icon, BUTTON_WIDTH - 1, BUTTON_HEIGHT - 1, 0, nullptr, DI_NORMAL);
}

void fill(HDC dc, HBRUSH brush, int left, int top, int right, int bottom) {
    RECT rect = {left, top, right, bottom};
    FillRect(dc, &rect, brush);
}

}  // namespace

ButtonLooks system_looks() {
    ButtonLooks looks = {};
    looks.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    looks.shadow = GetSysColor(COLOR_BTNSHADOW);
    looks.dark_shadow = GetSysColor(COLOR_3DDKSHADOW);
    looks.face = GetSysColor(COLOR_BTNFACE);
    looks.gray_text = GetSysColor(COLOR_GRAYTEXT);
    looks.button_text = GetSysColor(COLOR_BTNTEXT);
    return looks;
}

ButtonPictures load_button_pictures() {
    ButtonPictures pictures;
    load_picture(IDB_DELETE, pictures.delete_images, pictures.delete_icon);
    load_picture(IDB_EXTRACT, pictures.extract_images, pictures.extract_icon);
    return pictures;
}

void subclass_button(HWND window) { subclass_window(window, flat_button_proc); }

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
    case WM_TIMER:
        if (wParam != HOVER_TIMER) break;
        hover_tick(window);
        return 0;
    }
    return call_window_procedure(window, message, wParam, lParam);
}

void hover_tick(HWND window) {
    POINT cursor = {};
    RECT rect = {};
    GetCursorPos(&cursor);
    GetWindowRect(window, &rect);
    ButtonOf found = button_of(window);
    FlatButton* button = found.button;
    bool inside = PtInRect(&rect, cursor) != FALSE;
    if (button && !button->pressed && inside) {
        // Straight onto the window, again at every tick while the cursor stays.
        WindowDC dc(window);
        if (dc.get())
            draw_frame(dc.get(), 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                       found.looks->highlight, found.looks->shadow);
        return;
    }
    KillTimer(window, HOVER_TIMER);
    if (button && !inside) button->pressed = 0;
    InvalidateRect(window, nullptr, TRUE);
}

void stop_hover_timer(HWND window) { KillTimer(window, HOVER_TIMER); }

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
