// What one panel dialog holds: its list, its DPI, its two flat buttons with
// their looks and pictures, the row its list ticks and whether its list's redraw
// is held. Each dialog has its own record, made by its WM_INITDIALOG and
// dropped by its WM_DESTROY; the view operations write to the newest
// panel's.
#pragma once
#include <windows.h>

#include "flat_button.h"

namespace kiv {

struct PanelWindow {
    explicit PanelWindow(HWND dialog_window);
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    HWND dialog;
    HWND list;
    UINT dpi;  // the sizes of the controls and pictures are for this DPI
    ButtonLooks looks;
    FlatButton delete_button;
    FlatButton extract_button;
    // The one row whose box the panel ticked, -1 for none: the list's own
    // toggling is refused, so only the panel's marks move it, and a new
    // mark clears this row instead of every row.
    int ticked_row = -1;
    bool redraw_held = false;
};

// The record of dialog, made when there is none; null when it cannot be had.
PanelWindow* open_panel_window(HWND dialog);
// The record of dialog, or null.
PanelWindow* panel_window_of(HWND dialog);
// Drops the record of dialog, with its pictures.
void close_panel_window(HWND dialog);
// The buttons' pictures for the panel's DPI.
void load_pictures(PanelWindow& panel);

// The panel that the view operations write to: the newest one created,
// null before and once that one is destroyed.
PanelWindow* target_panel();
// The same for a view operation. Inside a batch the list's messages bypass
// history_list_proc, which under Wine costs about half a microsecond a
// message, three messages a row: nobody but kiv reaches the list before the
// batch ends, and then the procedure is back in front while the redraw is
// still held.
PanelWindow* writing_panel();

// Changes of the list's row count repaint its scroll bar at once, and under
// Wine on X that costs milliseconds a row. So the first such change holds
// the list's redraw until the host's message loop gets back to the dialog,
// which then repaints the list once for all of them; or until a message
// other than the panel's own reaches the list, so that whoever looks at it
// (the host, a screen reader, its own painting) finds its scroll position
// and item rectangles up to date.
void hold_redraw(PanelWindow& panel);
void release_redraw(PanelWindow& panel);
constexpr UINT WM_RELEASE_REDRAW = WM_APP + 1;  // posted to the dialog
LRESULT CALLBACK history_list_proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

// Marks the panel's own messages to its list.
class WritingScope {
public:
    WritingScope();
    ~WritingScope();
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;
};

}  // namespace kiv
