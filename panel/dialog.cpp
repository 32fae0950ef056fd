// The panel dialog's procedure: set-up, layout, hiding and the end of the
// dialog. The commands are in commands.cpp, the buttons' look in
// flat_button.cpp.
#include <windows.h>
#include <commctrl.h>

#include "dpi.h"
#include "flat_button.h"
#include "keyboard.h"
#include "library.h"
#include "panel.h"
#include "panel_window.h"
#include "resource.h"
#include "subclass.h"
#include "tooltips.h"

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

// At 96 DPI: the list fills the panel but for a strip of 16 pixels at the
// bottom, which holds the buttons, their tops 15 pixels above the bottom;
// Delete's right edge is 4 pixels from the right border and Extract sits 2
// pixels to its left.
constexpr int BUTTONS_STRIP = 16;
constexpr int BUTTONS_TOP = 15;      // above the bottom
constexpr int DELETE_LEFT = 32;      // from the right border
constexpr int EXTRACT_LEFT = 62;

UINT dpi_of(HWND dialog) {
    const PanelWindow* panel = panel_window_of(dialog);
    return panel ? panel->dpi : window_dpi(dialog);
}

// The controls of the dialog that is being laid out: WM_SIZE also comes
// while the dialog is created, before it has controls and its record.
void lay_out(HWND dialog, int width, int height) {
    const UINT dpi = dpi_of(dialog);
    const int button_width = scaled(BUTTON_WIDTH, dpi);
    const int button_height = scaled(BUTTON_HEIGHT, dpi);
    const int top = height - scaled(BUTTONS_TOP, dpi);
    constexpr UINT place_and_show = SWP_NOZORDER | SWP_SHOWWINDOW;
    SetWindowPos(GetDlgItem(dialog, IDC_DELETE), nullptr, width - scaled(DELETE_LEFT, dpi), top,
                 button_width, button_height, place_and_show);
    SetWindowPos(GetDlgItem(dialog, IDC_EXTRACT), nullptr, width - scaled(EXTRACT_LEFT, dpi), top,
                 button_width, button_height, place_and_show);
    MoveWindow(GetDlgItem(dialog, IDC_HISTORY_LIST), 0, 0, width, height - scaled(BUTTONS_STRIP, dpi), TRUE);
    if (PanelWindow* panel = panel_window_of(dialog)) fit_operations_column(*panel);
}

void lay_out_client(HWND dialog) {
    RECT client = {};
    GetClientRect(dialog, &client);
    lay_out(dialog, client.right, client.bottom);
}

// The widths are kept in 96-DPI units.
void insert_columns(HWND list, UINT dpi) {
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = scaled(static_cast<int>(library().column_widths[i]), dpi);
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
    const UINT dpi = dpi_of(dialog);
    for (int i = 0; i < 3; ++i) {
        int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
        library().column_widths[i] = static_cast<std::uint32_t>(unscaled(width, dpi));
    }
    // The Operations column keeps its own width, not the one it took to fill the list.
    if (PanelWindow* panel = panel_window_of(dialog))
        library().column_widths[2] = static_cast<std::uint32_t>(unscaled(kept_operations_width(*panel), dpi));
}

void panel_destroyed(HWND dialog) {
    record_column_widths(dialog);
    // A popup is owned by the top-level window, which outlives the panel.
    if (PanelWindow* panel = panel_window_of(dialog); panel && panel->tips) DestroyWindow(panel->tips);
    close_panel_window(dialog);
}

// The list view and the buttons follow the new colours too; only top-level
// windows get WM_SYSCOLORCHANGE from Windows, so the host passes it on,
// while WM_THEMECHANGED reaches every window, the list included.
void colours_changed(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    PanelWindow* panel = panel_window_of(dialog);
    if (!panel) return;
    panel->looks = system_looks();
    if (message == WM_SYSCOLORCHANGE) {
        SendMessageA(panel->list, WM_SYSCOLORCHANGE, wParam, lParam);
        // The list does not pass it on to its header, and Wine's keeps the
        // background it was made with for the space below the rows.
        HWND header = reinterpret_cast<HWND>(SendMessageA(panel->list, LVM_GETHEADER, 0, 0));
        if (header) SendMessageA(header, WM_SYSCOLORCHANGE, wParam, lParam);
        SendMessageA(panel->list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
    }
    RedrawWindow(dialog, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The columns keep their widths in 96-DPI units, the buttons take the
// pictures of the new DPI, and everything is laid out again.
void dpi_changed(HWND dialog, UINT dpi) {
    PanelWindow* panel = panel_window_of(dialog);
    if (!panel || dpi == 0) return;
    auto rescaled = [&](int width) { return scaled(unscaled(width, panel->dpi), dpi); };
    for (int i = 0; i < 2; ++i) {
        int width = static_cast<int>(SendMessageA(panel->list, LVM_GETCOLUMNWIDTH, i, 0));
        SendMessageA(panel->list, LVM_SETCOLUMNWIDTH, i, rescaled(width));
    }
    panel->operations_width = rescaled(kept_operations_width(*panel));
    SendMessageA(panel->list, LVM_SETCOLUMNWIDTH, 2, panel->operations_width);
    panel->filled_width = panel->operations_width;
    panel->dpi = dpi;
    load_pictures(*panel);
    lay_out_client(dialog);
    RedrawWindow(dialog, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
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
    case WM_CONTEXTMENU: show_context_menu(dialog, reinterpret_cast<HWND>(wParam), lParam); return TRUE;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED: colours_changed(dialog, message, wParam, lParam); return TRUE;
    // A top-level window gets the new DPI; a child, such as this panel, only
    // hears that its parent has taken it.
    case WM_DPICHANGED: dpi_changed(dialog, LOWORD(wParam)); return TRUE;
    case WM_DPICHANGED_AFTERPARENT: dpi_changed(dialog, window_dpi(dialog)); return TRUE;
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
    subclass_button(panel->delete_button.window);
    subclass_button(panel->extract_button.window);
    if (first) {
        // Each row's tip names its snapshot in full (row_tip.h). Set before
        // kiv's procedure goes in front of the list's, so that nothing the
        // list puts in front of its own (its tooltip's) comes before kiv's,
        // which kiv takes back when it is unloaded.
        SendMessageA(panel->list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                     LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
        // The tick is asked for with the texts (row_texts.h).
        SendMessageA(panel->list, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    }
    subclass_window(panel->list, history_list_proc);
    lay_out_client(dialog);
    if (!first) return;
    insert_columns(panel->list, panel->dpi);
    fit_operations_column(*panel);
    update_button_looks(*panel);
    panel->tips = create_button_tips(dialog, panel->delete_button.window, panel->extract_button.window);
}

void panel_layout(HWND dialog, LPARAM size) {
    lay_out(dialog, static_cast<short>(LOWORD(size)), static_cast<short>(HIWORD(size)));
}

}  // namespace kiv
