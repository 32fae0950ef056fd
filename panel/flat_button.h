// The panel's two owner-drawn icon buttons, painted flat: at rest a frame in
// the face colour around the icon, a raised frame while the mouse is over the
// button (drawn by a 10 ms timer that notices when the cursor leaves), a
// sunken frame while the left button is held on it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "win_handles.h"

namespace kiv {

using UniqueImageList = UniqueHandle<HIMAGELIST, &::ImageList_Destroy>;
using UniqueIcon = UniqueHandle<HICON, &::DestroyIcon>;

// The system colours the buttons are drawn in, read when the panel is set up
// and again at WM_SYSCOLORCHANGE.
struct ButtonLooks {
    COLORREF highlight;
    COLORREF shadow;
    COLORREF dark_shadow;
    COLORREF face;
    COLORREF gray_text;
    COLORREF button_text;
};
ButtonLooks system_looks();

// The two pictures of one panel, each an image list and the icon drawn from
// it; destroyed with the panel.
struct ButtonPictures {
    UniqueImageList delete_images;
    UniqueImageList extract_images;
    UniqueIcon delete_icon;
    UniqueIcon extract_icon;
};
ButtonPictures load_button_pictures();

struct FlatButton {
    HWND window = nullptr;
    HICON icon = nullptr;  // owned by the panel's ButtonPictures
    int pressed = 0;       // 0 or 1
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
