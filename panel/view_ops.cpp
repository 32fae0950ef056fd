// The engine's view operations as messages to the panel's list view: row i
// is item i, the check box is the item's state image (1 cleared, 2 ticked),
// "Index" is sub-item 1 and "Operations" sub-item 2.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "library.h"
#include "panel.h"
#include "resource.h"
#include "view.h"

namespace kiv {

HWND panel_dialog = nullptr;

namespace {
// Looked up once per panel: every view operation needs it, and kiv_switch
// sends three messages a row.
HWND list_window = nullptr;
}  // namespace

HWND panel_list() { return list_window; }

void panel_attach(HWND dialog) {
    // A new panel starts empty: it shows no history until kiv_switch.
    if (dialog) library().shown = nullptr;
    panel_dialog = dialog;
    list_window = dialog ? GetDlgItem(dialog, IDC_HISTORY_LIST) : nullptr;
}

void panel_detach(HWND dialog) {
    if (panel_dialog != dialog) return;  // an older panel leaves the newer one alone
    panel_dialog = nullptr;
    list_window = nullptr;
}

namespace {

int marking_depth = 0;

// Marks the check-box changes that the panel makes itself.
class MarkingScope {
public:
    MarkingScope() { ++marking_depth; }
    ~MarkingScope() { --marking_depth; }
    MarkingScope(const MarkingScope&) = delete;
    MarkingScope& operator=(const MarkingScope&) = delete;
};

void set_sub_item(HWND list, int index, int sub_item, const char* text) {
    LVITEMA item = {};
    item.iSubItem = sub_item;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void set_index_text(HWND list, int index) {
    char number[12];
    std::snprintf(number, sizeof number, "%d", index + 1);
    set_sub_item(list, index, 1, number);
}

void set_check_state(HWND list, int index, UINT state) {
    MarkingScope marking;
    LVITEMA item = {};
    item.state = state;
    item.stateMask = LVIS_STATEIMAGEMASK;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

bool panel_marking() { return marking_depth > 0; }

void panel_clear() {
    if (HWND list = panel_list()) SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
}

void panel_set_title(const char* path) {
    if (!panel_dialog) return;
    const char* slash = std::strrchr(path, '\\');
    SetWindowTextA(panel_dialog, slash ? slash + 1 : path);
}

void panel_insert_empty_row(int index) {
    HWND list = panel_list();
    if (!list) return;
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>("");
    MarkingScope marking;  // the new item gets the cleared box
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void panel_write_row(int index, const char* operation) {
    HWND list = panel_list();
    if (!list) return;
    set_index_text(list, index);
    set_sub_item(list, index, 2, operation);
}

void panel_delete_row(int index) {
    if (HWND list = panel_list()) SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

void panel_mark_current(int position) {
    HWND list = panel_list();
    if (!list) return;
    set_check_state(list, -1, INDEXTOSTATEIMAGEMASK(1));
    // -1 as an item index would tick every row.
    if (position >= 0) set_check_state(list, position, INDEXTOSTATEIMAGEMASK(2));
}

void panel_renumber() {
    HWND list = panel_list();
    if (!list) return;
    int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) set_index_text(list, i);
}

}  // namespace kiv
