/*
 * Subclasses the edit controls so that a change of text can be named by the message that caused
 * it. typing_proc sets single_kind or burst_kind and calls the control's original procedure; the
 * control sends EN_CHANGE to its parent before that call returns, so on_edit_change finds the name
 * still set. Single changes are pushed there and then, while bursts wait in doc.burst for the
 * timer, a change of another kind or flush_all_bursts.
 */
#include "typing.h"

#include "history_host.h"
#include "resource.h"
#include "ui_text.h"

namespace {

constexpr UINT BURST_PAUSE_MS = 600;

WNDPROC edit_class_proc = nullptr;

// Set while the edit control carries out a change whose name is known.
const char* burst_kind = nullptr;  // typing or deleting: joins the pending burst
const char* single_kind = nullptr; // paste, cut, clear: a snapshot of its own

void flush_burst(Document& doc) {
    if (!doc.burst) return;
    const char* operation = doc.burst;
    doc.burst = nullptr;
    push_if_changed(doc, operation);
}

LRESULT forward_to_edit(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    return CallWindowProcA(edit_class_proc, edit, message, wparam, lparam);
}

LRESULT as_single(HWND edit, const char* operation, UINT message, WPARAM wparam, LPARAM lparam) {
    // Pending typing is pushed while the text is still as typed; otherwise it would be merged into
    // this operation's snapshot.
    flush_all_bursts();
    single_kind = operation;
    const LRESULT result = forward_to_edit(edit, message, wparam, lparam);
    single_kind = nullptr;
    return result;
}

LRESULT as_burst(HWND edit, const char* operation, UINT message, WPARAM wparam, LPARAM lparam) {
    Document* doc = document_of_edit(edit);
    // The names are compared as pointers, which works because both come from the same UiText
    // fields. Typing abc and then pressing Backspace pushes abc as typing before the c goes.
    if (doc && doc->burst && doc->burst != operation) flush_burst(*doc);
    burst_kind = operation;
    const LRESULT result = forward_to_edit(edit, message, wparam, lparam);
    burst_kind = nullptr;
    return result;
}

bool key_down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

LRESULT CALLBACK typing_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    const UiText& text = ui_text();
    switch (message) {
    case WM_CHAR:
        switch (wparam) {
        case 0x16: return SendMessageA(edit, WM_PASTE, 0, 0);  // Ctrl+V
        case 0x18: return SendMessageA(edit, WM_CUT, 0, 0);    // Ctrl+X
        case 0x1A: return 0;                                   // Ctrl+Z: the accelerator's
        case VK_BACK: return as_burst(edit, text.op_delete, message, wparam, lparam);
        default: return as_burst(edit, text.op_typing, message, wparam, lparam);
        }
    case WM_KEYDOWN:
        // Has to precede the plain Delete test, which would record this cut as a deletion burst.
        if (wparam == VK_DELETE && key_down(VK_SHIFT)) return SendMessageA(edit, WM_CUT, 0, 0);
        if (wparam == VK_INSERT && key_down(VK_SHIFT)) return SendMessageA(edit, WM_PASTE, 0, 0);
        if (wparam == VK_DELETE) return as_burst(edit, text.op_delete, message, wparam, lparam);
        break;
    case WM_PASTE: return as_single(edit, text.op_paste, message, wparam, lparam);
    case WM_CUT: return as_single(edit, text.op_cut, message, wparam, lparam);
    case WM_CLEAR: return as_single(edit, text.op_delete, message, wparam, lparam);
    case WM_UNDO:
    case EM_UNDO:
        // The edit's own undo (its context menu) is kiv's toggle here.
        PostMessageA(editor.window, WM_COMMAND, IDC_UNDO, 0);
        return TRUE;
    case EM_CANUNDO: {
        const Document* doc = document_of_edit(edit);
        return doc && kiv_undo_state(doc->id) != UNDO_STATE_NONE;
    }
    }
    return forward_to_edit(edit, message, wparam, lparam);
}

}  // namespace

void attach_typing(HWND edit) {
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(typing_proc)));
    // All edits share the procedure found at the first attach. Storing typing_proc here, after
    // attaching an edit twice, would make forwarding call itself without end.
    if (!edit_class_proc) edit_class_proc = previous;
}

void on_edit_change(Document& doc) {
    if (editor.restoring) return;  // a snapshot being applied is no edit
    if (single_kind) {
        push_if_changed(doc, single_kind);
        return;
    }
    // A change of unknown origin (an input method, say) counts as typing.
    doc.burst = burst_kind ? burst_kind : ui_text().op_typing;
    // Setting the same timer again restarts its countdown: changes at 0, 400 and 900 ms give one
    // snapshot at about 1500 ms.
    SetTimer(editor.window, BURST_TIMER, BURST_PAUSE_MS, nullptr);
}

void flush_all_bursts() {
    KillTimer(editor.window, BURST_TIMER);
    for (Document& doc : editor.documents) flush_burst(doc);
}

void on_burst_timer() {
    flush_all_bursts();
    update_commands();
}
