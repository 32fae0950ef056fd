// The engine's view operations on the newest panel's owner-data list view:
// row i is item i, and the list asks for what it shows (row_texts.cpp answers
// LVN_GETDISPINFO), so an operation only moves the row count, the ticked
// row and the range of rows to repaint.
#include <windows.h>

#include <cstring>

#include "panel_window.h"
#include "view.h"

namespace kiv {

void panel_clear() {
    PanelWindow* panel = target_panel();
    if (!panel) return;
    panel->rows = 0;
    panel->ticked_row = -1;
    show_changes(*panel);
}

void panel_set_title(const char* path) {
    PanelWindow* panel = target_panel();
    if (!panel) return;
    const char* slash = std::strrchr(path, '\\');
    SetWindowTextA(panel->dialog, slash ? slash + 1 : path);
}

void panel_show_rows(int rows) {
    PanelWindow* panel = target_panel();
    if (!panel || rows < 0) return;
    panel->rows = rows;
    panel->ticked_row = -1;
    panel->reveal_mark = true;
    add_changed_rows(*panel, 0, rows - 1);
    show_changes(*panel);
}

void panel_insert_empty_row(int index) {
    PanelWindow* panel = target_panel();
    if (!panel) return;
    // An index past the end appends.
    int at = index >= 0 && index < panel->rows ? index : panel->rows;
    ++panel->rows;
    if (at <= panel->ticked_row) ++panel->ticked_row;
    add_changed_rows(*panel, at, panel->rows - 1);
    show_changes(*panel);
}

void panel_write_row(int index) {
    PanelWindow* panel = target_panel();
    if (!panel || index < 0 || index >= panel->rows) return;
    add_changed_rows(*panel, index, index);
    show_changes(*panel);
}

void panel_delete_row(int index) {
    PanelWindow* panel = target_panel();
    if (!panel || index < 0 || index >= panel->rows) return;
    --panel->rows;
    if (index == panel->ticked_row) panel->ticked_row = -1;
    else if (index < panel->ticked_row) --panel->ticked_row;
    add_changed_rows(*panel, index, panel->rows - 1);
    show_changes(*panel);
}

// Only a tick that moves scrolls the list, so that a user's own scrolling
// is never fought.
void panel_mark_current(int position) {
    PanelWindow* panel = target_panel();
    if (!panel) return;
    int ticked = position >= 0 && position < panel->rows ? position : -1;
    if (ticked != panel->ticked_row) {
        if (panel->ticked_row >= 0) add_changed_rows(*panel, panel->ticked_row, panel->ticked_row);
        if (ticked >= 0) add_changed_rows(*panel, ticked, ticked);
        panel->ticked_row = ticked;
        panel->reveal_mark = ticked >= 0;
    }
    show_changes(*panel);
}

}  // namespace kiv
