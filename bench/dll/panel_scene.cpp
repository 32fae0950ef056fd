/*
 * Builds the windows that the panel benchmarks time and drains their messages. create_panel hands
 * take_panel to kiv.dll, which leaves a create function in offered_create, and then calls that
 * function on the host's page. dialog_below and list_like then measure the finished panel and its
 * list, so the panel has to exist first.
 */
#include "panel_scene.h"

#include <commctrl.h>

#include "host.h"

namespace kiv::bench {

namespace {

PanelCreateProc offered_create = nullptr;

int KIV_CALL take_panel(const char*, int, PanelCreateProc create, int, int, HICON) {
    offered_create = create;
    return 1;
}

}  // namespace

void pump_messages() {
    MSG message;
    // An empty queue yields WM_PAINT for windows still invalid, so the loop ends only after
    // pending repaints are dispatched; the timings until painted rest on this.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int item_count(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

HWND create_panel(HWND host_page) {
    using Register = int(KIV_CALL*)(TabRegisterProc);
    auto tab_register = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kiv.dll"), "kiv_tab_register")));
    if (!tab_register) return nullptr;
    tab_register(take_panel);
    // Read straight after registering, so take_panel must have run before tab_register returned.
    HWND panel = offered_create ? offered_create(host_page) : nullptr;
    if (!panel || !GetDlgItem(panel, LIST_ID)) fail("panel_create");
    return panel;
}

HWND dialog_below(HWND page, HWND panel, DLGPROC proc) {
    struct alignas(4) Template {
        DLGTEMPLATE dialog;
        WORD menu, window_class, title;
    };
    // The three zero words stand for no menu, the default dialog class and an empty title; the 10
    // by 10 size is replaced below.
    Template empty = {{WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 10, 10}, 0, 0, 0};
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &empty.dialog, page, proc, 0);
    if (!dialog) fail("the baseline's dialog");
    RECT rect = {};
    GetWindowRect(panel, &rect);
    SetWindowPos(dialog, nullptr, 0, rect.bottom - rect.top + 10, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return dialog;
}

HWND list_like(HWND dialog, HWND like, bool owner_data) {
    RECT rect = {};
    GetWindowRect(like, &rect);
    // Screen to parent coordinates, as a child window is placed relative to its parent's client
    // area.
    MapWindowPoints(HWND_DESKTOP, GetParent(like), reinterpret_cast<POINT*>(&rect), 2);
    // Owner data is settled here because a list view cannot change that style once created.
    auto style = static_cast<DWORD>(GetWindowLongA(like, GWL_STYLE)) & ~static_cast<DWORD>(LVS_OWNERDATA);
    if (owner_data) style |= LVS_OWNERDATA;
    auto extended = static_cast<DWORD>(GetWindowLongA(like, GWL_EXSTYLE));
    HWND list = CreateWindowExA(extended, WC_LISTVIEWA, "", style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(LIST_ID)), GetModuleHandleA(nullptr),
                                nullptr);
    if (!list) fail("the baseline's list view");
    // The panel's font, so that the rows are as high and the texts as wide.
    SendMessageA(list, WM_SETFONT, static_cast<WPARAM>(SendMessageA(like, WM_GETFONT, 0, 0)), FALSE);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, SendMessageA(like, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    for (int i = 0; i < 3; ++i) {
        char title[32] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.pszText = title;
        column.cchTextMax = sizeof title;
        // Fills title through pszText, so the same struct can insert the column.
        SendMessageA(like, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    return list;
}

}  // namespace kiv::bench
