// The panel's two owner-drawn icon buttons, painted flat: at rest a frame in
// the face colour around the icon, a raised frame while the mouse is over the
// button (drawn by a 10 ms timer that notices when the cursor leaves), a
// sunken frame while the left button is held on it.
#pragma once
#include <windows.h>
#include <commctrl.h>

namespace kiv {

struct FlatButton {
    HWND window;
    int pressed;  // 0 or 1
    COLORREF highlight;
    COLORREF shadow;
    COLORREF dark_shadow;
    COLORREF face;
    COLORREF gray_text;
    COLORREF button_text;
};

// Their colours are the system colours of the moment the library is loaded.
extern FlatButton delete_button;
extern FlatButton extract_button;

// The Button class procedure that both subclassed buttons pass messages on to.
extern WNDPROC button_class_proc;

// Loaded by the first panel_create and kept for the library's lifetime.
extern HIMAGELIST delete_images;
extern HIMAGELIST extract_images;
extern HICON delete_icon;
extern HICON extract_icon;

void load_button_icons();

// Points the records at a new panel's buttons and subclasses them.
void subclass_buttons(HWND delete_window, HWND extract_window);
// A destroyed panel's buttons leave the records.
void forget_buttons_of(HWND dialog);

LRESULT CALLBACK flat_button_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK hover_timer_proc(HWND window, UINT message, UINT_PTR id, DWORD time);

// A one-pixel frame on the edge of the box at (x, y) of the given size.
void draw_frame(HDC dc, int x, int y, int width, int height, COLORREF top_left,
                COLORREF bottom_right);

}  // namespace kiv
