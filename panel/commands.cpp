// What the user's clicks in the panel do. The history side lives in the
// engine (panel_actions.h); here the list view's notifications and the
// buttons' commands become those calls.
#include <windows.h>
#include <commctrl.h>

#include "panel.h"
#include "panel_actions.h"
#include "panel_window.h"
#include "resource.h"

namespace kiv {

namespace {

int click(HWND dialog, const NMITEMACTIVATE& notification) {
    WritingScope writing;
    LVHITTESTINFO hit = {};
    hit.pt = notification.ptAction;
    SendMessageA(GetDlgItem(dialog, IDC_HISTORY_LIST), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.flags != LVHT_ONITEMSTATEICON) return 0;
    return jump_to_row(notification.iItem);
}

// The list view toggles a check box by itself when it is clicked (under Wine
// right after NM_CLICK, on Windows before it) or when the space bar is
// pressed. Only the panel's marks may change a box, so the boxes always show
// what the view operations last wrote: one tick at the history's position,
// also after a click that the host refused or that jumped nowhere.
int item_changing(const NMLISTVIEW& change) {
    bool box_changes = (change.uChanged & LVIF_STATE) &&
                       ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK);
    return box_changes && !panel_marking() ? TRUE : FALSE;
}

bool row_selected(void* list, int row) {
    return SendMessageA(static_cast<HWND>(list), LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                        LVIS_SELECTED) == LVIS_SELECTED;
}

// The questions to the list come between the deletes, which hold its redraw.
void delete_selected(HWND dialog) {
    WritingScope writing;
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    delete_selected_rows(rows, row_selected, list);
}

// WM_NOTIFY's lParam is whatever its sender passed. Null, and any address
// in the lowest 64 KiB, which Windows never maps, is no notification; of
// the rest only a header naming this dialog's own list is taken. A pointer
// into unmapped memory higher up cannot be told apart without a probe of the
// memory, which would cost more than the notifications themselves (several
// for every row the list inserts), so there the sender is trusted.
const NMHDR* list_notification(HWND dialog, WPARAM wParam, LPARAM lParam) {
    constexpr UINT_PTR NEVER_MAPPED = 0x10000;
    if (wParam != IDC_HISTORY_LIST || static_cast<UINT_PTR>(lParam) < NEVER_MAPPED) return nullptr;
    PanelWindow* panel = panel_window_of(dialog);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!panel || header->hwndFrom != panel->list || header->idFrom != IDC_HISTORY_LIST) return nullptr;
    return header;
}

}  // namespace

int panel_notify(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    const NMHDR* header = list_notification(dialog, wParam, lParam);
    if (!header) return 0;
    switch (header->code) {
    case NM_CLICK: return click(dialog, *reinterpret_cast<const NMITEMACTIVATE*>(header));
    case NM_DBLCLK:
    case NM_RCLICK:
    case NM_RDBLCLK: return 1;
    case LVN_ITEMCHANGING: return item_changing(*reinterpret_cast<const NMLISTVIEW*>(header));
    // No LVN_DELETEITEM for each row that LVM_DELETEALLITEMS removes.
    case LVN_DELETEALLITEMS: return TRUE;
    default: return 0;
    }
}

// A second click that Windows reports as BN_DOUBLECLICKED does nothing.
void panel_command(HWND dialog, UINT, WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED) return;
    switch (LOWORD(wParam)) {
    case IDC_DELETE: delete_selected(dialog); break;
    case IDC_EXTRACT: extract_current(); break;
    }
}

}  // namespace kiv
