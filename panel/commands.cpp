// What the user's clicks in the panel do. The history side lives in the
// engine (panel_actions.h); here the list view's notifications and the
// buttons' commands become those calls.
#include <windows.h>
#include <commctrl.h>

#include <utility>

#include "panel.h"
#include "panel_actions.h"
#include "panel_window.h"
#include "resource.h"
#include "row_texts.h"
#include "row_tip.h"

namespace kiv {

namespace {

int click(HWND dialog, const NMITEMACTIVATE& notification) {
    LVHITTESTINFO hit = {};
    hit.pt = notification.ptAction;
    SendMessageA(GetDlgItem(dialog, IDC_HISTORY_LIST), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.flags != LVHT_ONITEMSTATEICON) return 0;
    return jump_to_row(notification.iItem);
}

// The list view toggles a check box by itself when it is clicked (under Wine
// right after NM_CLICK, on Windows before it) or when the space bar is
// pressed. The boxes are the panel's answers (row_texts.cpp), which only the
// view operations change, so they always show one tick at the history's
// position, also after a click that the host refused or that jumped nowhere;
// the list's own change is refused too, so that it tells nobody of a change
// it did not make.
int item_changing(const NMLISTVIEW& change) {
    bool box_changes = (change.uChanged & LVIF_STATE) &&
                       ((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK);
    return box_changes ? TRUE : FALSE;
}

int next_selected(void* list, int row) {
    return static_cast<int>(SendMessageA(static_cast<HWND>(list), LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                         MAKELPARAM(LVNI_SELECTED, 0)));
}

void set_selected(HWND list, int row, bool selected) {
    LVITEMA item = {};
    item.state = selected ? LVIS_SELECTED : 0;
    item.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The owner-data list keeps its selection by row number: once the selected
// rows are gone the numbers name other rows, so the selection goes too, but
// for row 0, which is never deleted.
void delete_selected(HWND list) {
    bool first_selected = SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED) == LVIS_SELECTED;
    bool others_selected = next_selected(list, 0) >= 0;
    delete_selected_rows(next_selected, list);
    if (!others_selected) return;
    set_selected(list, -1, false);
    if (first_selected && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) > 0) set_selected(list, 0, true);
}

// A double-click on a row jumps there, as a click on its check box does;
// Space and Enter are the list's keys (keyboard.cpp).
int double_click(const NMITEMACTIVATE& notification) {
    if (notification.iItem >= 0) jump_to_row(notification.iItem);
    return 1;
}

// Extract hands over the one selected row's snapshot, else the current one.
void extract(HWND list) {
    int row = -1;
    if (SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1) row = next_selected(list, -1);
    extract_row(row);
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

// Asked after every change the list shows. The count comes from the list's
// selection ranges; the search for a selected row walks the rows one by one
// (Wine's list view does, owner data or not), so it is made only when there
// is one to find.
bool delete_available(HWND list) {
    return SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0 && any_row_deletable(next_selected, list);
}

void update_button_looks(PanelWindow& panel) {
    bool delete_unavailable = !delete_available(panel.list);
    // The shown history is the newest panel's: an older one shows none.
    bool extract_unavailable = !can_extract() || target_panel() != &panel;
    for (auto [button, unavailable] : {std::pair{&panel.delete_button, delete_unavailable},
                                       std::pair{&panel.extract_button, extract_unavailable}}) {
        if (button->unavailable == unavailable) continue;
        button->unavailable = unavailable;
        InvalidateRect(button->window, nullptr, TRUE);
    }
}

int panel_notify(HWND dialog, UINT, WPARAM wParam, LPARAM lParam) {
    const NMHDR* header = list_notification(dialog, wParam, lParam);
    if (!header) return 0;
    switch (header->code) {
    case NM_CLICK: return click(dialog, *reinterpret_cast<const NMITEMACTIVATE*>(header));
    case NM_DBLCLK: return double_click(*reinterpret_cast<const NMITEMACTIVATE*>(header));
    // The list then sends WM_CONTEXTMENU, which opens the panel's menu.
    case NM_RCLICK: return 0;
    case NM_RDBLCLK: return 1;
    case LVN_ITEMCHANGING: return item_changing(*reinterpret_cast<const NMLISTVIEW*>(header));
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED: update_button_looks(*panel_window_of(dialog)); return 0;
    case LVN_GETDISPINFOA:
        answer_display_info(*panel_window_of(dialog), *reinterpret_cast<NMLVDISPINFOA*>(lParam));
        return 0;
    case LVN_GETDISPINFOW:
        answer_display_info(*panel_window_of(dialog), *reinterpret_cast<NMLVDISPINFOW*>(lParam));
        return 0;
    case LVN_GETINFOTIPA:
        answer_info_tip(*panel_window_of(dialog), *reinterpret_cast<NMLVGETINFOTIPA*>(lParam));
        return 0;
    case LVN_GETINFOTIPW:
        answer_info_tip(*panel_window_of(dialog), *reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
        return 0;
    // The list finds no row by its text: none is typed ahead to.
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: return -1;
    default: return 0;
    }
}

// A second click that Windows reports as BN_DOUBLECLICKED does nothing.
void panel_command(HWND dialog, UINT, WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED) return;
    switch (LOWORD(wParam)) {
    case IDC_DELETE: delete_selected(GetDlgItem(dialog, IDC_HISTORY_LIST)); break;
    case IDC_EXTRACT: extract(GetDlgItem(dialog, IDC_HISTORY_LIST)); break;
    }
}

}  // namespace kiv
