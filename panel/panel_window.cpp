#include "panel_window.h"

#include <commctrl.h>

#include <algorithm>

#include "dpi.h"
#include "heap_vector.h"
#include "library.h"
#include "panel.h"
#include "resource.h"
#include "subclass.h"

namespace kiv {

namespace {

// The one thing the panel has to find: the dialog the view operations
// address. A handle, checked at every use, rather than a pointer to a record
// that could be gone.
HWND newest_dialog = nullptr;
PanelWindow* batch_target = nullptr;  // the newest panel while a batch is open

constexpr ATOM DIALOG_CLASS = 0x8002;  // WC_DIALOG

bool is_panel_dialog(HWND window) {
    return window && IsWindow(window) &&
           static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM)) == DIALOG_CLASS &&
           GetWindowLongPtrA(window, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(panel_dialog_proc);
}

int column_width(HWND list, int column) {
    return static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

void repaint_changed_rows(PanelWindow& panel) {
    int first = std::max(panel.changed_first, static_cast<int>(SendMessageA(panel.list, LVM_GETTOPINDEX, 0, 0)));
    int page = static_cast<int>(SendMessageA(panel.list, LVM_GETCOUNTPERPAGE, 0, 0));
    int last = std::min({panel.changed_last, first + page, panel.rows - 1});
    if (first <= last) SendMessageA(panel.list, LVM_REDRAWITEMS, static_cast<WPARAM>(first), last);
    panel.changed_first = INT_MAX;
    panel.changed_last = -1;
}

// The list is left unpainted through DefWindowProc's own WM_SETREDRAW, which
// only takes the window's WS_VISIBLE away: the list view does not learn of
// it, goes on with its scroll range, its top row and the scrolling of the
// tick into view, and what it would paint meanwhile goes nowhere. Nothing of
// a window the host hid itself is touched.
void leave_list_unpainted(PanelWindow& panel) {
    if (!(GetWindowLongA(panel.list, GWL_STYLE) & WS_VISIBLE)) return;
    DefWindowProcA(panel.list, WM_SETREDRAW, FALSE, 0);
    panel.list_unpainted = true;
}

// The tick is to be scrolled into view and is not among the rows in view.
bool tick_leaves_view(const PanelWindow& panel) {
    if (!panel.reveal_mark || panel.ticked_row < 0) return false;
    int top = static_cast<int>(SendMessageA(panel.list, LVM_GETTOPINDEX, 0, 0));
    int page = static_cast<int>(SendMessageA(panel.list, LVM_GETCOUNTPERPAGE, 0, 0));
    return panel.ticked_row < top || panel.ticked_row >= top + page;
}

// Its pixels are those of before the turn's first change, whatever scrolled
// since: the whole list is painted, its header and scroll bars with it.
void paint_list_again(PanelWindow& panel) {
    panel.list_unpainted = false;
    DefWindowProcA(panel.list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(panel.list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace

PanelWindow::PanelWindow(HWND dialog_window)
    : dialog(dialog_window),
      list(GetDlgItem(dialog_window, IDC_HISTORY_LIST)),
      thread(GetCurrentThreadId()),
      dpi(window_dpi(dialog_window)),
      looks(system_looks()) {
    delete_button.window = GetDlgItem(dialog_window, IDC_DELETE);
    extract_button.window = GetDlgItem(dialog_window, IDC_EXTRACT);
    operations_width = scaled(static_cast<int>(library().column_widths[2]), dpi);
    load_pictures(*this);
}

void load_pictures(PanelWindow& panel) {
    panel.delete_button.picture = load_button_picture(IDB_DELETE, panel.dpi);
    panel.extract_button.picture = load_button_picture(IDB_EXTRACT, panel.dpi);
}

PanelWindow* panel_window_of(HWND dialog) {
    if (!is_panel_dialog(dialog)) return nullptr;
    auto* panel = reinterpret_cast<PanelWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
    return panel && panel->dialog == dialog ? panel : nullptr;
}

PanelWindow* open_panel_window(HWND dialog) {
    if (PanelWindow* existing = panel_window_of(dialog)) return existing;
    if (!is_panel_dialog(dialog)) return nullptr;
    // A dialog without a record shows nothing and does nothing. The
    // dialog's DWLP_USER owns the record from here until close_panel_window.
    HeapOwned<PanelWindow> panel = try_make_owned<PanelWindow>(dialog);
    if (panel) SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(panel.get()));
    return panel.release();
}

void close_panel_window(HWND dialog) {
    PanelWindow* panel = panel_window_of(dialog);
    if (!panel) return;
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
    if (newest_dialog == dialog) newest_dialog = nullptr;
    if (batch_target == panel) batch_target = nullptr;
    HeapOwned<PanelWindow> owned(panel);  // freed here
}

// A panel that another thread made while the library was stopped is never
// written to: a message sent to it would wait for that thread.
//
// The newest dialog is a panel until its WM_DESTROY forgets it, so its
// record is read without the checks of panel_window_of; inside a batch, in
// which nothing outside kiv runs, not even that (a switch or a redo tail
// makes a view operation a row).
PanelWindow* target_panel() {
    if (batch_target) return batch_target;
    if (!newest_dialog) return nullptr;
    auto* panel = reinterpret_cast<PanelWindow*>(GetWindowLongPtrA(newest_dialog, DWLP_USER));
    return panel && panel->dialog == newest_dialog && panel->thread == GetCurrentThreadId() ? panel : nullptr;
}

// kiv.dll is going, and with it every procedure of its panels. The panels
// are found through their subclassed buttons, each a child of its dialog;
// only a dialog whose procedure is still kiv's is a panel (one that went
// with its thread, without WM_DESTROY, may have handed its handle on).
void panel_unload() {
    for_each_subclassed([](HWND button) {
        stop_hover_timer(button);
        HWND dialog = GetParent(button);
        PanelWindow* panel = panel_window_of(dialog);
        if (!panel) return;  // its other button's visit took it
        // Given back while it is a call on this thread; another thread's
        // list keeps its redraw held until the host redraws the page, and
        // is shown by that thread, since a message sent to it would wait.
        if (panel->thread == GetCurrentThreadId()) {
            if (panel->redraw_held) SendMessageA(panel->list, WM_SETREDRAW, TRUE, 0);
            if (panel->list_unpainted) paint_list_again(*panel);
        } else if (panel->list_unpainted) {
            ShowWindowAsync(panel->list, SW_SHOWNA);
        }
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        SetWindowLongPtrA(dialog, DWLP_DLGPROC, 0);  // the dialog class's own handling
        HeapOwned<PanelWindow> owned(panel);  // freed here
    });
    unsubclass_all();
    newest_dialog = nullptr;
    batch_target = nullptr;
}

void panel_attach(HWND dialog) {
    // A new panel starts empty: it shows no history until kiv_switch. An
    // older one can no longer follow the engine, so it lets its rows go
    // rather than show another history's.
    if (!dialog) return;
    library().shown = nullptr;
    if (PanelWindow* older = target_panel(); older && older->dialog != dialog) {
        older->rows = 0;
        older->ticked_row = -1;
        show_changes(*older);
    }
    newest_dialog = dialog;
}

void add_changed_rows(PanelWindow& panel, int first, int last) {
    panel.changed_first = std::min(panel.changed_first, first);
    panel.changed_last = std::max(panel.changed_last, last);
}

// Under Wine a list whose own redraw is off leaves its scroll range as it
// was (LISTVIEW_UpdateScroll waits for the redraw), so that a host scrolling
// it would find the old range: the one change of a host's command holds at
// most the painting, and after a burst the tick is scrolled into view once
// the redraw is back.
void show_changes(PanelWindow& panel) {
    if (panel.batching) return;
    if (panel.list_rows != panel.rows) {
        if (!panel.turn_posted) {
            panel.turn_posted = PostMessageA(panel.dialog, WM_PANEL_TURN, 0, 0) != FALSE;
            panel.turn_changes = 0;
        }
        if (panel.turn_posted && ++panel.turn_changes == 1) {
            // A list that has to scroll the tick into view is cheaper painted
            // all at once. So is one that loses rows: under Wine the list
            // scrolled back by the rows it lost moves its pixels by as many
            // pixels as rows (LISTVIEW_UpdateScroll) and would show the old
            // rows a pixel apart. One that only gains rows in view shows at once.
            if (panel.rows < panel.list_rows || tick_leaves_view(panel)) leave_list_unpainted(panel);
        } else if (panel.turn_posted && !panel.redraw_held) {
            SendMessageA(panel.list, WM_SETREDRAW, FALSE, 0);
            panel.redraw_held = true;
        }
        // Only the rows that came or went are repainted; the ones that moved
        // are among the changed rows.
        SendMessageA(panel.list, LVM_SETITEMCOUNT, static_cast<WPARAM>(panel.rows),
                     LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        panel.list_rows = panel.rows;
    }
    if (panel.redraw_held) return;
    if (panel.reveal_mark && panel.ticked_row >= 0)
        SendMessageA(panel.list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(panel.ticked_row), FALSE);
    panel.reveal_mark = false;
    repaint_changed_rows(panel);
    update_button_looks(panel);
}

void end_turn(PanelWindow& panel) {
    panel.turn_posted = false;
    if (panel.redraw_held) {
        panel.redraw_held = false;
        SendMessageA(panel.list, WM_SETREDRAW, TRUE, 0);
        // Windows leaves the repaint to whoever turned the redraw back on;
        // the frame holds the scroll bars.
        if (!panel.list_unpainted) RedrawWindow(panel.list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }
    // Unpainted still, whatever the list view's own WM_SETREDRAW did with
    // WS_VISIBLE, while the tick is scrolled into view.
    if (panel.list_unpainted) DefWindowProcA(panel.list, WM_SETREDRAW, FALSE, 0);
    show_changes(panel);
    if (panel.list_unpainted) paint_list_again(panel);
}

void panel_begin_batch() {
    batch_target = target_panel();
    if (batch_target) batch_target->batching = true;
}

void panel_end_batch() {
    PanelWindow* panel = batch_target;
    batch_target = nullptr;
    if (!panel) return;
    panel->batching = false;
    show_changes(*panel);
}

void fit_operations_column(PanelWindow& panel) {
    int shown = column_width(panel.list, 2);
    if (shown <= 0) return;  // no third column
    // A width that someone else gave the column since it was filled is its
    // own width from now on.
    if (shown != panel.filled_width) panel.operations_width = shown;
    // The room of the vertical scroll bar is left to it whether it shows or
    // not, so that rows coming and going never change the column.
    RECT client = {};
    GetClientRect(panel.list, &client);
    bool scroll_bar = (GetWindowLongA(panel.list, GWL_STYLE) & WS_VSCROLL) != 0;
    int left_over = client.right + (scroll_bar ? 0 : -GetSystemMetrics(SM_CXVSCROLL)) -
                    column_width(panel.list, 0) - column_width(panel.list, 1);
    int width = std::max(panel.operations_width, left_over);
    panel.filled_width = width;
    if (width != shown) SendMessageA(panel.list, LVM_SETCOLUMNWIDTH, 2, width);
}

int kept_operations_width(PanelWindow& panel) {
    int shown = column_width(panel.list, 2);
    return shown == panel.filled_width ? panel.operations_width : shown;
}

}  // namespace kiv
