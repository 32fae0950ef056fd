// The panel dialog's procedure: set-up, layout, hiding and the end of the
// dialog. The commands are in commands.cpp, the buttons' look in
// flat_button.cpp.
#include <windows.h>
#include <commctrl.h>

#include "flat_button.h"
#include "library.h"
#include "panel.h"
#include "resource.h"

namespace kiv {

namespace {

struct Column {
    const char* english;
    const char* chinese;  // code page 936
    int format;
};

constexpr Column columns[3] = {
    {"Current", "\xB5\xB1\xC7\xB0", LVCFMT_CENTER},     // 当前
    {"Index", "\xCB\xF7\xD2\xFD", LVCFMT_CENTER},       // 索引
    {"Operations", "\xB2\xD9\xD7\xF7", LVCFMT_LEFT},    // 操作
};

constexpr int BUTTON_WIDTH = 28;
constexpr int BUTTON_HEIGHT = 14;
constexpr int LIST_GAP = 16;  // the strip below the list that holds the buttons

int delete_left(int width) { return width - 32; }
int extract_left(int width) { return width - 62; }
int buttons_top(int height) { return height - 15; }

void insert_columns(HWND list) {
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = static_cast<int>(library().column_widths[i]);
        column.pszText = const_cast<char*>(library().chinese_ui ? columns[i].chinese : columns[i].english);
        column.iSubItem = i;
        if (SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column)) == -1) return;
    }
}

void record_column_widths(HWND dialog) {
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    if (rect.right == rect.left) return;
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    for (int i = 0; i < 3; ++i)
        library().column_widths[i] = static_cast<std::uint32_t>(SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
}

// A stale handle would let the view operations write into whatever window
// gets that handle next.
void panel_destroyed(HWND dialog) {
    record_column_widths(dialog);
    forget_buttons_of(dialog);
    panel_detach(dialog);
}

BOOL message_result(HWND dialog, LRESULT result) {
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK panel_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: panel_init(dialog); return TRUE;
    case WM_SIZE: panel_layout(dialog, lParam); return FALSE;
    case WM_CLOSE: ShowWindow(dialog, SW_HIDE); return TRUE;
    case WM_DESTROY: panel_destroyed(dialog); return FALSE;
    case WM_NOTIFY: return message_result(dialog, panel_notify(dialog, message, wParam, lParam));
    case WM_COMMAND: panel_command(dialog, message, wParam, lParam); return TRUE;
    default: return FALSE;
    }
}

void panel_init(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    RECT client = {};
    GetClientRect(dialog, &client);
    subclass_buttons(GetDlgItem(dialog, IDC_DELETE), GetDlgItem(dialog, IDC_EXTRACT));
    MoveWindow(delete_button.window, delete_left(client.right), buttons_top(client.bottom),
               BUTTON_WIDTH, BUTTON_HEIGHT, TRUE);
    MoveWindow(extract_button.window, extract_left(client.right), buttons_top(client.bottom),
               BUTTON_WIDTH, BUTTON_HEIGHT, TRUE);
    MoveWindow(list, 0, 0, client.right - client.left, client.bottom - client.top - LIST_GAP, TRUE);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    insert_columns(list);
}

// The controls of the dialog that is being sized: WM_SIZE also comes while
// the dialog is created, before it has controls and before panel_dialog
// names it.
void panel_layout(HWND dialog, LPARAM size) {
    int width = static_cast<short>(LOWORD(size));
    int height = static_cast<short>(HIWORD(size));
    constexpr UINT move_and_show = SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW;
    SetWindowPos(GetDlgItem(dialog, IDC_DELETE), nullptr, delete_left(width), buttons_top(height),
                 BUTTON_WIDTH, BUTTON_HEIGHT, move_and_show);
    SetWindowPos(GetDlgItem(dialog, IDC_EXTRACT), nullptr, extract_left(width), buttons_top(height),
                 BUTTON_WIDTH, BUTTON_HEIGHT, move_and_show);
    MoveWindow(GetDlgItem(dialog, IDC_HISTORY_LIST), 0, 0, width, height - LIST_GAP, TRUE);
}

}  // namespace kiv
