// What one panel dialog holds: its list, its DPI, its two flat buttons with
// their looks and pictures, and what its owner-data list shows. Each dialog has
// its own record, made by its WM_INITDIALOG, kept in the dialog's DWLP_USER
// and dropped by its WM_DESTROY; the view operations write to the newest
// panel's.
#pragma once
#include <windows.h>

#include <climits>

#include "flat_button.h"

namespace kiv {

struct PanelWindow {
    explicit PanelWindow(HWND dialog_window);
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    HWND dialog;
    HWND list;
    DWORD thread;  // whose windows these are
    UINT dpi;      // the sizes of the controls and pictures are for this DPI
    ButtonLooks looks;
    FlatButton delete_button;
    FlatButton extract_button;
    HWND tips = nullptr;  // the buttons' tooltips, owned by the dialog

    // The rows as the view operations left them: the list holds no copy of
    // a row, it asks for texts and the tick when it draws (LVN_GETDISPINFO).
    int rows = 0;
    int ticked_row = -1;  // -1 for none
    // Inside a view batch the list is told at the end.
    bool batching = false;
    int list_rows = 0;              // the row count the list has been given
    int changed_first = INT_MAX;    // the rows to repaint, first to last
    int changed_last = -1;
    bool reveal_mark = false;       // the ticked row is to be scrolled into view
    // A change of the row count paints when the host's message loop comes
    // round (WM_PANEL_TURN), once for all the changes of that turn: each
    // paint and each update of the scroll bar costs milliseconds under Wine
    // on X. A first change that scrolls the tick into view leaves the list
    // unpainted but otherwise as the change left it (list_unpainted); the
    // changes after the first hold the list's own redraw (redraw_held),
    // which spares the list its bookkeeping.
    bool turn_posted = false;
    int turn_changes = 0;
    bool list_unpainted = false;
    bool redraw_held = false;

    // The Operations column's own width (the setting, or what the user
    // dragged), and the width it was last given to fill the list.
    int operations_width = 0;
    int filled_width = -1;
};

// The record of dialog, made when there is none; null when it cannot be had.
PanelWindow* open_panel_window(HWND dialog);
// The record of dialog, or null (also for a window that is no panel).
PanelWindow* panel_window_of(HWND dialog);
// Drops the record of dialog, with its pictures.
void close_panel_window(HWND dialog);
// The buttons' pictures for the panel's DPI.
void load_pictures(PanelWindow& panel);

// The panel that the view operations write to: the newest one created,
// null before and once that one is destroyed.
PanelWindow* target_panel();

// Tells the list what changed since it was told last, unless a batch is open.
void show_changes(PanelWindow& panel);
// The host's message loop came round: a held redraw comes back.
constexpr UINT WM_PANEL_TURN = WM_APP + 1;  // posted to the dialog
void end_turn(PanelWindow& panel);
void add_changed_rows(PanelWindow& panel, int first, int last);

// Delete and Extract look disabled while they have nothing to act on.
void update_button_looks(PanelWindow& panel);

// The Operations column takes the width the other two leave in the list
// beside its vertical scroll bar, and never less than its own width.
void fit_operations_column(PanelWindow& panel);
// The width of the Operations column to keep in the settings.
int kept_operations_width(PanelWindow& panel);

}  // namespace kiv
