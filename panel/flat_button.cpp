#include "flat_button.h"

#include <initializer_list>

#include "dc_guards.h"
#include "dpi.h"
#include "library.h"
#include "panel_window.h"
#include "resource.h"
#include "subclass.h"
#include "tooltips.h"

namespace kiv {

namespace {

constexpr UINT_PTR HOVER_TIMER = 1;
constexpr UINT HOVER_INTERVAL_MS = 10;
// Where a source pixel is 0 (black) the brush is drawn, elsewhere the
// destination stays: PSDPxax.
constexpr DWORD MASK_THROUGH_BRUSH = 0x00B8074A;

struct ButtonOf {
    FlatButton* button = nullptr;
    const ButtonLooks* looks = nullptr;
    HWND tips = nullptr;
};

// The button's record in its panel; none once the panel has gone.
ButtonOf button_of(HWND window) {
    PanelWindow* panel = panel_window_of(GetParent(window));
    if (!panel) return {};
    for (FlatButton* button : {&panel->delete_button, &panel->extract_button})
        if (button->window == window) return {button, &panel->looks, panel->tips};
    return {};
}

struct ScaledPictures {
    int at_100, at_150, at_200;
};
constexpr ScaledPictures scaled_pictures[] = {
    {IDB_DELETE, IDB_DELETE_150, IDB_DELETE_200},
    {IDB_EXTRACT, IDB_EXTRACT_150, IDB_EXTRACT_200},
};

// The scale whose picture is nearest: up to 125 % the 100 % one, up to
// 175 % the 150 % one, above that the 200 % one.
int bitmap_for(int bitmap_at_100, UINT dpi) {
    for (const ScaledPictures& pictures : scaled_pictures) {
        if (pictures.at_100 != bitmap_at_100) continue;
        if (dpi * 4 <= BASE_DPI * 5) return pictures.at_100;
        if (dpi * 4 <= BASE_DPI * 7) return pictures.at_150;
        return pictures.at_200;
    }
    return bitmap_at_100;
}

void set_pressed(HWND window, int pressed) {
    if (FlatButton* button = button_of(window).button) button->pressed = pressed;
    InvalidateRect(window, nullptr, TRUE);
}

// No timer procedure of kiv's: the tick comes through the button's
// procedure, so that a timer still running once kiv has given the procedure
// back reaches the Button class, which ignores it.
void start_hover_timer(HWND window) { SetTimer(window, HOVER_TIMER, HOVER_INTERVAL_MS, nullptr); }

void draw_mask(HDC dc, const ButtonPicture& picture, int x, int y, COLORREF colour) {
    MemoryDC source(dc);
    if (!source.get() || !picture.mask) return;
    SelectedObject mask(source.get(), picture.mask.get());
    UniqueBrush brush(CreateSolidBrush(colour));
    SelectedObject selected_brush(dc, brush.get());
    // A monochrome source takes the text colour for 0 and the background
    // colour for 1 on its way to a colour destination.
    COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF background = SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, x, y, picture.width, picture.height, source.get(), 0, 0, MASK_THROUGH_BRUSH);
    SetTextColor(dc, text);
    SetBkColor(dc, background);
}

// The focus rectangle follows the keyboard cues: hidden until the user
// works the panel with the keyboard, as in every dialog.
bool shows_focus(HWND window) {
    return GetFocus() == window && !(SendMessageA(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}

// The erase that InvalidateRect asked for reaches the Button class during
// BeginPaint and fills the face; here the picture, centred, the frame and
// the focus rectangle.
void paint(HWND window) {
    PaintDC dc(window);
    ButtonOf found = button_of(window);
    if (!found.button || !dc.get()) return;
    const FlatButton& button = *found.button;
    const ButtonLooks& looks = *found.looks;
    RECT client = {};
    GetClientRect(window, &client);
    SetBkMode(dc.get(), TRANSPARENT);
    const ButtonPicture& picture = button.picture;
    draw_mask(dc.get(), picture, (client.right - picture.width) / 2, (client.bottom - picture.height) / 2,
              button.unavailable ? looks.gray_text : looks.button_text);
    // The frame last, on the edge the pictures leave blank.
    if (button.pressed)
        draw_frame(dc.get(), 0, 0, client.right, client.bottom, looks.shadow, looks.highlight);
    else
        draw_frame(dc.get(), 0, 0, client.right, client.bottom, looks.face, looks.face);
    if (shows_focus(window)) {
        int inset = scaled(1, window_dpi(window));
        InflateRect(&client, -inset, -inset);
        DrawFocusRect(dc.get(), &client);
    }
}

// Enter presses the focused button, as Space does; the dialog manager of
// the host hands it over once the button asks for it.
LRESULT dialog_code(HWND window, WPARAM wParam, LPARAM lParam) {
    LRESULT code = call_window_procedure(window, WM_GETDLGCODE, wParam, lParam);
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
    return code;
}

void press_by_keyboard(HWND window) {
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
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

ButtonPicture load_button_picture(int bitmap_at_100, UINT dpi) {
    ButtonPicture picture;
    picture.mask.reset(static_cast<HBITMAP>(
        LoadImageA(static_cast<HINSTANCE>(library().module_instance),
                   MAKEINTRESOURCEA(bitmap_for(bitmap_at_100, dpi)), IMAGE_BITMAP, 0, 0, LR_MONOCHROME)));
    BITMAP size = {};
    if (!picture.mask || !GetObjectA(picture.mask.get(), sizeof size, &size)) return {};
    picture.width = size.bmWidth;
    picture.height = size.bmHeight;
    return picture;
}

void subclass_button(HWND window) { subclass_window(window, flat_button_proc); }

LRESULT CALLBACK flat_button_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        relay_to_tips(button_of(window).tips, window, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN: set_pressed(window, 1); break;
    case WM_LBUTTONUP: set_pressed(window, 0); break;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) set_pressed(window, 1);
        if (wParam == VK_RETURN) {
            press_by_keyboard(window);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE) set_pressed(window, 0);
        break;
    case WM_GETDLGCODE: return dialog_code(window, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        show_focus_tip(button_of(window).tips, window, message == WM_SETFOCUS);
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_UPDATEUISTATE:
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); break;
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
