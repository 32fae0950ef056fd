// The panel dialog's procedure: set-up, layout, hiding and the end of the
// dialog. The commands are in commands.cpp, the buttons' look in
// flat_button.cpp.
#include <windows.h>
#include <commctrl.h>

#include "library.h"
#include "panel.h"
#include "panel_window.h"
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
    // The Operations column keeps its own width, not the one it took to fill the list.
    if (PanelWindow* panel = panel_window_of(dialog))
        library().column_widths[2] = static_cast<std::uint32_t>(kept_operations_width(*panel));
}

void panel_destroyed(HWND dialog) {
    record_column_widths(dialog);
    close_panel_window(dialog);
}

// The list view and the buttons follow the new colours too; only top-level
// windows get the message from Windows, so the host passes it on.
void system_colours_changed(HWND dialog, WPARAM wParam, LPARAM lParam) {
    PanelWindow* panel = panel_window_of(dialog);
    if (!panel) return;
    panel->looks = system_looks();
    SendMessageA(panel->list, WM_SYSCOLORCHANGE, wParam, lParam);
    for (HWND button : {panel->delete_button.window, panel->extract_button.window})
        InvalidateRect(button, nullptr, TRUE);
}

void turn_ended(HWND dialog) {
    if (PanelWindow* panel = panel_window_of(dialog)) end_turn(*panel);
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
    case WM_SYSCOLORCHANGE: system_colours_changed(dialog, wParam, lParam); return TRUE;
    case WM_PANEL_TURN: turn_ended(dialog); return TRUE;
    default: return FALSE;
    }
}

// A host may send WM_INITDIALOG again: the layout is made again, while the
// record, the buttons' procedures and the columns stay those of the first.
void panel_init(HWND dialog) {
    bool first = panel_window_of(dialog) == nullptr;
    PanelWindow* panel = open_panel_window(dialog);
    if (!panel) return;
    RECT client = {};
    GetClientRect(dialog, &client);
    subclass_button(panel->delete_button.window);
    subclass_button(panel->extract_button.window);
    MoveWindow(panel->delete_button.window, delete_left(client.right), buttons_top(client.bottom),
               BUTTON_WIDTH, BUTTON_HEIGHT, TRUE);
    MoveWindow(panel->extract_button.window, extract_left(client.right), buttons_top(client.bottom),
               BUTTON_WIDTH, BUTTON_HEIGHT, TRUE);
    MoveWindow(panel->list, 0, 0, client.right - client.left, client.bottom - client.top - LIST_GAP,
               TRUE);
    if (!first) return;
    SendMessageA(panel->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // The tick is asked for with the texts (row_texts.h).
    SendMessageA(panel->list, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    insert_columns(panel->list);
    fit_operations_column(*panel);
}

// The controls of the dialog that is being sized: WM_SIZE also comes while
// the dialog is created, before it has controls and before it has its
// record.
void panel_layout(HWND dialog, LPARAM size) {
    int width = static_cast<short>(LOWORD(size));
    int height = static_cast<short>(HIWORD(size));
    constexpr UINT move_and_show = SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW;
    SetWindowPos(GetDlgItem(dialog, IDC_DELETE), nullptr, delete_left(width), buttons_top(height),
                 BUTTON_WIDTH, BUTTON_HEIGHT, move_and_show);
    SetWindowPos(GetDlgItem(dialog, IDC_EXTRACT), nullptr, extract_left(width), buttons_top(height),
                 BUTTON_WIDTH, BUTTON_HEIGHT, move_and_show);
    MoveWindow(GetDlgItem(dialog, IDC_HISTORY_LIST), 0, 0, width, height - LIST_GAP, TRUE);
    if (PanelWindow* panel = panel_window_of(dialog)) fit_operations_column(*panel);
}

}  // namespace kiv
