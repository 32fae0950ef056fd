/*
 * Turns scripted clicks and key strokes into posted messages and finds the points in a list view
 * to click. The point helpers ask with SendMessage and have their answer at once, while clicks and
 * characters are only queued and take effect when the message loop gets to them.
 */
#include "script_input.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

void post_click(HWND window, POINT point) {
    const LPARAM at = MAKELPARAM(point.x, point.y);
    PostMessageA(window, WM_MOUSEMOVE, 0, at);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(window, WM_LBUTTONUP, 0, at);
}

bool post_click_center(HWND window) {
    RECT rect;
    if (!window || !GetClientRect(window, &rect)) return false;
    post_click(window, POINT{rect.right / 2, rect.bottom / 2});
    return true;
}

void post_chars(HWND window, const std::string& text) {
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended in wParam: a
    // double-byte character goes out as two messages, lead byte first.
    for (unsigned char c : text) PostMessageA(window, WM_CHAR, c, 1);
}

bool put_on_clipboard(HWND owner, const std::string& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool done = false;
    if (memory) {
        std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        done = SetClipboardData(CF_TEXT, memory) != nullptr;
        // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
        // failure.
        if (!done) GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

bool checkbox_point(HWND list, int row, POINT& point) {
    RECT bounds = {};
    // LVM_GETITEMRECT reads the kind of rectangle wanted from left, then overwrites it.
    bounds.left = LVIR_BOUNDS;
    if (!SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds))) return false;
    // Where the check box sits depends on the control's metrics: ask the
    // list itself, walking along the row's middle.
    for (int x = bounds.left; x < bounds.left + 48; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = POINT{x, (bounds.top + bounds.bottom) / 2};
        if (SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row &&
            hit.flags == LVHT_ONITEMSTATEICON) {
            // x is the first pixel that hits the check box. The click goes 3 pixels further in,
            // off the edge, unless that point already misses the box.
            point = POINT{x + 3, hit.pt.y};
            hit.pt = point;
            SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.flags != LVHT_ONITEMSTATEICON) point.x = x;
            return true;
        }
    }
    return false;
}

bool cell_point(HWND list, int row, int column, POINT& point) {
    RECT cell = {};
    // On input top carries the column and left the kind of rectangle; the answer replaces both.
    cell.top = column;
    cell.left = LVIR_LABEL;
    if (!SendMessageA(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell))) return false;
    point = POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    return true;
}
