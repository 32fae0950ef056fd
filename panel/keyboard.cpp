/*
 * Turns keys pressed on the history list, and choices in its context menu, into the panel's
 * commands. history_list_proc sees the list's messages first and hands those it does not answer to
 * call_window_procedure. Jumps go straight to jump_to_row, while Delete and Extract go to the
 * dialog as WM_COMMAND. The menu keys send the list a WM_CONTEXTMENU with point -1, which makes
 * menu_row place the menu by the focused row.
 */
#include "keyboard.h"

#include <commctrl.h>

#include "library.h"
#include "panel.h"
#include "panel_actions.h"
#include "resource.h"
#include "subclass.h"
#include "win_handles.h"

namespace kiv {

namespace {

using UniqueMenu = UniqueHandle<HMENU, &::DestroyMenu>;

// Starts at 1 because TrackPopupMenu returns 0 when nothing is chosen. The order is also that of
// available in show_context_menu, which is indexed by command - 1.
enum MenuCommand : UINT { JUMP_HERE = 1, DELETE_ROWS, EXTRACT_ROW };

struct MenuItem {
    MenuCommand command;
    const char* english;
    const char* chinese;  // code page 936
};

constexpr MenuItem menu_items[] = {
    {JUMP_HERE, "&Jump here", "\xCC\xF8\xB5\xBD\xB4\xCB\xB4\xA6(&J)"},  // 跳到此处
    {DELETE_ROWS, "&Delete", "\xC9\xBE\xB3\xFD(&D)"},                   // 删除
    {EXTRACT_ROW, "E&xtract", "\xCC\xE1\xC8\xA1(&X)"},                  // 提取
};

// The search starts before the first row (-1); the result is -1 when no row has the focus.
int focused_row(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         MAKELPARAM(LVNI_FOCUSED, 0)));
}

bool shift_down() { return GetKeyState(VK_SHIFT) < 0; }

// Space and Enter: the focused row, as a click on its check box.
int jump_to_focused_row(HWND list) {
    int row = focused_row(list);
    return row < 0 ? 1 : jump_to_row(row);
}

// Sends the dialog the notification a click on the button gives, and returns once the dialog has
// handled it.
void press(HWND list, int button) {
    HWND dialog = GetParent(list);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The keys the panel answers; false for those the list handles itself.
bool key_down(HWND list, WPARAM key) {
    switch (key) {
    case VK_SPACE:
        // Ctrl+Space is the list's own: it selects the focused row.
        if (GetKeyState(VK_CONTROL) < 0) return false;
        jump_to_focused_row(list);
        return true;
    case VK_RETURN: jump_to_focused_row(list); return true;
    case VK_DELETE: press(list, IDC_DELETE); return true;
    case VK_APPS: SendMessageA(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1); return true;
    default: return false;
    }
}

bool system_key_down(HWND list, WPARAM key) {
    // F10 arrives as WM_SYSKEYDOWN, not WM_KEYDOWN; without Shift it stays with the list's
    // procedure.
    if (key != VK_F10 || !shift_down()) return false;
    SendMessageA(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
    return true;
}

// The row a right-click at point hit, else the focused one; and where the
// menu goes when it came from the keyboard.
int menu_row(HWND list, LPARAM point, POINT& at) {
    int row = focused_row(list);
    if (point != -1) {
        // The halves are signed: on a monitor left of the primary one, 0xFFF6 means -10, not
        // 65526.
        at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
        LVHITTESTINFO hit = {};
        hit.pt = at;
        ScreenToClient(list, &hit.pt);
        int hit_row = static_cast<int>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // A click below the last row hits nothing (-1) and keeps the focused row.
        if (hit_row >= 0) row = hit_row;
        return row;
    }
    // LVM_GETITEMRECT reads from left which part of the row is wanted, then overwrites the
    // rectangle. With no row, the menu opens at the top left corner of the list's client area.
    RECT rect = {LVIR_BOUNDS, 0, 0, 0};
    if (row < 0 || !SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)))
        rect = {0, 0, 0, 0};
    at = {rect.left, rect.bottom};
    ClientToScreen(list, &at);
    return row;
}

UINT grey_unless(bool available) { return available ? MF_ENABLED : MF_GRAYED; }

}  // namespace

LRESULT CALLBACK history_list_proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = call_window_procedure(list, message, wParam, lParam);
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        // lParam is null when the dialog manager asks in general and not about one key.
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (key_down(list, wParam)) return 0;
        break;
    // The Apps key's release would open a second menu.
    case WM_KEYUP:
        if (wParam == VK_APPS) return 0;
        break;
    case WM_SYSKEYDOWN:
        if (system_key_down(list, wParam)) return 0;
        break;
    }
    return call_window_procedure(list, message, wParam, lParam);
}

void show_context_menu(HWND dialog, HWND from, LPARAM point) {
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    if (from != list) return;
    POINT at = {};
    int row = menu_row(list, point, at);
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    const UINT available[] = {grey_unless(row_can_be_jumped_to(row)), grey_unless(delete_available(list)),
                              grey_unless(can_extract())};
    for (const MenuItem& item : menu_items)
        AppendMenuA(menu.get(), MF_STRING | available[item.command - 1], item.command,
                    library().chinese_ui ? item.chinese : item.english);
    // TPM_RETURNCMD makes the call wait and return the chosen command, and TPM_NONOTIFY keeps the
    // menu from notifying the dialog. Dismissing the menu gives 0, which matches no case below.
    UINT command = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                   at.x, at.y, 0, dialog, nullptr));
    switch (command) {
    case JUMP_HERE: jump_to_row(row); break;
    case DELETE_ROWS: press(list, IDC_DELETE); break;
    case EXTRACT_ROW: press(list, IDC_EXTRACT); break;
    }
}

}  // namespace kiv
