// The panel's two owner-drawn icon buttons, painted flat: at rest a frame in
// the face colour around the picture, a raised frame while the mouse is over
// the button (drawn by a 10 ms timer that notices when the cursor leaves), a
// sunken frame while the left button or the space bar is held on it. The
// picture is a mask drawn in the button-text colour, so that it shows on any
// face, or in the grey-text colour while the button has nothing to act on;
// a focused button shows a focus rectangle, and Enter presses it as Space does.
#pragma once
#include <windows.h>

#include "win_handles.h"

namespace kiv {

// A button's size in pixels at 96 DPI.
constexpr int BUTTON_WIDTH = 28;
constexpr int BUTTON_HEIGHT = 14;

using UniqueBitmap = UniqueHandle<HBITMAP, &::DeleteObject>;

// The system colours the buttons are drawn in, read when the panel is set up
// and again when the colours or the theme change.
struct ButtonLooks {
    COLORREF highlight;
    COLORREF shadow;
    COLORREF dark_shadow;
    COLORREF face;
    COLORREF gray_text;
    COLORREF button_text;
};
ButtonLooks system_looks();

// A button's picture for one DPI: a monochrome bitmap whose black pixels are
// drawn.
struct ButtonPicture {
    UniqueBitmap mask;
    int width = 0;
    int height = 0;
};
// The picture of IDB_DELETE or IDB_EXTRACT at the scale nearest dpi:
// 100 %, 150 % or 200 %. Empty when it cannot be loaded.
ButtonPicture load_button_picture(int bitmap_at_100, UINT dpi);

struct FlatButton {
    HWND window = nullptr;
    ButtonPicture picture;
    int pressed = 0;           // 0 or 1
    bool unavailable = false;  // drawn as disabled: nothing to act on
};

// Makes window a flat button. A window that already is one stays as it is,
// so that a repeated set-up never wraps the procedure in itself.
void subclass_button(HWND window);

LRESULT CALLBACK flat_button_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The hover timer's tick, which comes as the button's WM_TIMER.
void hover_tick(HWND window);
void stop_hover_timer(HWND window);

// A one-pixel frame on the edge of the box at (x, y) of the given size.
void draw_frame(HDC dc, int x, int y, int width, int height, COLORREF top_left,
                COLORREF bottom_right);

}  // namespace kiv
