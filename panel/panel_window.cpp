#include "panel_window.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "dpi.h"
#include "library.h"
#include "resource.h"
#include "subclass.h"
#include "view.h"

namespace kiv {

namespace {

// Every panel dialog that exists, oldest first; the target is one of them.
std::vector<std::unique_ptr<PanelWindow>> open_panels;
PanelWindow* target = nullptr;
int writing_depth = 0;
int batch_depth = 0;
HWND batched_list = nullptr;  // whose procedure stepped aside for the batch

void end_bypass() {
    if (!batched_list) return;
    step_back(batched_list, history_list_proc);
    batched_list = nullptr;
}

}  // namespace

PanelWindow::PanelWindow(HWND dialog_window)
    : dialog(dialog_window),
      list(GetDlgItem(dialog_window, IDC_HISTORY_LIST)),
      dpi(window_dpi(dialog_window)),
      looks(system_looks()) {
    delete_button.window = GetDlgItem(dialog_window, IDC_DELETE);
    extract_button.window = GetDlgItem(dialog_window, IDC_EXTRACT);
    load_pictures(*this);
}

void load_pictures(PanelWindow& panel) {
    panel.delete_button.picture = load_button_picture(IDB_DELETE, panel.dpi);
    panel.extract_button.picture = load_button_picture(IDB_EXTRACT, panel.dpi);
}

PanelWindow* panel_window_of(HWND dialog) {
    if (!dialog) return nullptr;
    for (const auto& panel : open_panels)
        if (panel->dialog == dialog) return panel.get();
    return nullptr;
}

PanelWindow* open_panel_window(HWND dialog) {
    if (PanelWindow* existing = panel_window_of(dialog)) return existing;
    try {
        open_panels.reserve(open_panels.size() + 1);
        open_panels.push_back(std::make_unique<PanelWindow>(dialog));
    } catch (...) {
        return nullptr;  // a dialog without a record shows nothing and does nothing
    }
    return open_panels.back().get();
}

void close_panel_window(HWND dialog) {
    PanelWindow* panel = panel_window_of(dialog);
    if (!panel) return;
    // A stale pointer would let the view operations write into whatever
    // window gets that handle next.
    if (target == panel) target = nullptr;
    // The list's own destruction must pass through its procedure, which
    // forgets it there.
    if (batched_list == panel->list) end_bypass();
    open_panels.erase(std::find_if(open_panels.begin(), open_panels.end(),
                                   [&](const auto& open) { return open.get() == panel; }));
    // Without a panel the library holds no memory for them.
    if (open_panels.empty()) std::vector<std::unique_ptr<PanelWindow>>().swap(open_panels);
}

PanelWindow* target_panel() { return target; }

PanelWindow* writing_panel() {
    if (target && batch_depth > 0 && !batched_list) {
        batched_list = target->list;
        step_aside(batched_list, history_list_proc);
    }
    return target;
}

// A batch without view operations costs nothing: the procedure steps aside
// at the first.
void panel_begin_batch() { ++batch_depth; }

void panel_end_batch() {
    if (--batch_depth == 0) end_bypass();
}

WritingScope::WritingScope() { ++writing_depth; }
WritingScope::~WritingScope() { --writing_depth; }

void panel_attach(HWND dialog) {
    // A new panel starts empty: it shows no history until kiv_switch.
    if (dialog) library().shown = nullptr;
    target = panel_window_of(dialog);
}

void hold_redraw(PanelWindow& panel) {
    if (panel.redraw_held) return;
    // Without the posted message nothing would give the redraw back, so then
    // the list repaints as it goes.
    if (!PostMessageA(panel.dialog, WM_RELEASE_REDRAW, 0, 0)) return;
    SendMessageA(panel.list, WM_SETREDRAW, FALSE, 0);
    panel.redraw_held = true;
}

void release_redraw(PanelWindow& panel) {
    if (!panel.redraw_held) return;
    panel.redraw_held = false;
    SendMessageA(panel.list, WM_SETREDRAW, TRUE, 0);
    // Windows leaves the repaint to whoever turned the redraw back on; the
    // frame holds the scroll bars.
    RedrawWindow(panel.list, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
}

LRESULT CALLBACK history_list_proc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    if (writing_depth == 0)
        for (const auto& panel : open_panels)
            if (panel->list == list) release_redraw(*panel);
    return call_window_procedure(list, message, wParam, lParam);
}

}  // namespace kiv
