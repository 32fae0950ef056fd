// The engine's view operations as messages to the newest panel's list view:
// row i is item i, the check box is the item's state image (1 cleared, 2
// ticked), "Index" is sub-item 1 and "Operations" sub-item 2.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "panel.h"
#include "panel_window.h"
#include "view.h"

namespace kiv {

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

// The panel's list for an operation that changes its row count.
PanelWindow* panel_for_rows() {
    PanelWindow* panel = writing_panel();
    if (panel) hold_redraw(*panel);
    return panel;
}

int row_count(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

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
    WritingScope writing;
    PanelWindow* panel = panel_for_rows();
    if (!panel) return;
    SendMessageA(panel->list, LVM_DELETEALLITEMS, 0, 0);
    panel->ticked_row = -1;
    panel->saved_row = -1;
}

void panel_set_title(const char* path) {
    PanelWindow* panel = writing_panel();
    if (!panel) return;
    const char* slash = std::strrchr(path, '\\');
    SetWindowTextA(panel->dialog, slash ? slash + 1 : path);
}

void panel_insert_empty_row(int index) {
    WritingScope writing;
    PanelWindow* panel = panel_for_rows();
    if (!panel) return;
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<char*>("");
    MarkingScope marking;  // the new item gets the cleared box
    // An index past the end appends.
    int at = static_cast<int>(SendMessageA(panel->list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (at >= 0 && at <= panel->ticked_row) ++panel->ticked_row;
    if (at >= 0 && at <= panel->saved_row) ++panel->saved_row;
}

void panel_write_row(int index, const char* operation) {
    WritingScope writing;
    PanelWindow* panel = writing_panel();
    if (!panel) return;
    set_index_text(panel->list, index);
    set_sub_item(panel->list, index, 2, operation);
}

void panel_delete_row(int index) {
    WritingScope writing;
    PanelWindow* panel = panel_for_rows();
    if (!panel) return;
    if (!SendMessageA(panel->list, LVM_DELETEITEM, static_cast<WPARAM>(index), 0)) return;
    if (index == panel->ticked_row) panel->ticked_row = -1;
    else if (index < panel->ticked_row) --panel->ticked_row;
    if (index == panel->saved_row) panel->saved_row = -1;
    else if (index < panel->saved_row) --panel->saved_row;
}

void panel_mark_current(int position) {
    WritingScope writing;
    PanelWindow* panel = writing_panel();
    if (!panel) return;
    if (panel->ticked_row >= 0 && panel->ticked_row != position)
        set_check_state(panel->list, panel->ticked_row, INDEXTOSTATEIMAGEMASK(1));
    panel->ticked_row = -1;
    // -1 as an item index would tick every row.
    if (position < 0 || position >= row_count(panel->list)) return;
    set_check_state(panel->list, position, INDEXTOSTATEIMAGEMASK(2));
    panel->ticked_row = position;
}

void panel_mark_saved(int row) {
    WritingScope writing;
    PanelWindow* panel = writing_panel();
    if (!panel) return;
    panel->saved_row = row >= 0 && row < row_count(panel->list) ? row : -1;
}

void panel_renumber() {
    WritingScope writing;
    PanelWindow* panel = panel_for_rows();
    if (!panel) return;
    int rows = row_count(panel->list);
    for (int i = 0; i < rows; ++i) set_index_text(panel->list, i);
}

}  // namespace kiv
