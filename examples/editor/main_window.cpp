// The main window: the command buttons, the document tabs with their edits,
// the side pane with the history panel, and a status bar.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include "editor.h"
#include "history_host.h"
#include "resource.h"
#include "script.h"
#include "side_pane.h"
#include "typing.h"
#include "ui_text.h"

namespace {

// Turns window messages into editor commands and keeps the controls in step with the active
// document's history. create_main_window builds the controls and lays them out, then main_proc
// receives their messages: clicks and accelerators go to run_command, typing to on_edit_change,
// tab changes to on_notify. History commands only call kiv, whose callbacks put the text into the
// edit; update_commands then asks kiv what is possible and sets the buttons. The handles, the open
// documents and the active id are shared through the global editor, so editor.window must be set
// before a control is created.
const char MAIN_CLASS[] = "KivDemoEditor";
constexpr int BUTTON_WIDTH = 76;
constexpr int BUTTON_HEIGHT = 24;
constexpr int BAR_HEIGHT = 32;
constexpr int SIDE_WIDTH = 300;
constexpr int MARGIN = 4;

// The id is passed in the menu parameter, which for a child window is its control id; it comes
// back in the low word of WM_COMMAND and selects the case in run_command.
HWND add_button(const char* text, int id, int x) {
    HWND button = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x,
                                  MARGIN, BUTTON_WIDTH, BUTTON_HEIGHT, editor.window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  editor.instance, nullptr);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(editor.font), FALSE);
    return button;
}

// x is the left edge of the button just added and moves on by 80: New is at 4, Open at 84, up to
// Save As at 324. The extra 12 puts Back at 416, apart from the file commands. Only buttons that
// update_commands changes later have their handles kept.
bool create_controls() {
    const UiText& text = ui_text();
    int x = MARGIN;
    add_button(text.new_doc, IDC_NEW, x);
    add_button(text.open_doc, IDC_OPEN, x += BUTTON_WIDTH + MARGIN);
    editor.close = add_button(text.close_doc, IDC_CLOSE, x += BUTTON_WIDTH + MARGIN);
    add_button(text.save_doc, IDC_SAVE, x += BUTTON_WIDTH + MARGIN);
    add_button(text.save_as, IDC_SAVE_AS, x += BUTTON_WIDTH + MARGIN);
    x += 3 * MARGIN;
    editor.back = add_button(text.back, IDC_BACK, x += BUTTON_WIDTH + MARGIN);
    editor.forward = add_button(text.forward, IDC_FORWARD, x += BUTTON_WIDTH + MARGIN);
    editor.undo = add_button(text.undo_label[UNDO_STATE_NONE], IDC_UNDO, x += BUTTON_WIDTH + MARGIN);

    // The size is a placeholder until layout_main_window runs. WS_CLIPSIBLINGS keeps the tab
    // control from painting over the edits that lie above it.
    editor.doc_tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                      0, 0, 10, 10, editor.window,
                                      reinterpret_cast<HMENU>(IDC_DOC_TABS), editor.instance, nullptr);
    SendMessageA(editor.doc_tabs, WM_SETFONT, reinterpret_cast<WPARAM>(editor.font), FALSE);
    editor.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                    editor.window, reinterpret_cast<HMENU>(IDC_STATUS),
                                    editor.instance, nullptr);
    return editor.doc_tabs && editor.status && create_side_pane();
}

// The Open and Save As dialogs differ only in their flags; path is MAX_PATH long.
OPENFILENAMEA file_dialog(char* path, DWORD flags) {
    // The structure keeps the path pointer, not a copy: the caller's buffer supplies the proposed
    // name, receives the chosen one, and must outlive the dialog call.
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = editor.window;
    dialog.lpstrFilter = ui_text().file_filter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = flags;
    return dialog;
}

// Save As asks for the path; Save asks only for a document without a file.
void save_with_dialog(Document& doc, bool ask) {
    if (!ask && doc.has_file) {
        save_document(doc, doc.path);
        return;
    }
    char path[MAX_PATH] = "";
    // Proposes the tab's name, cut to 259 characters and a zero if it is longer.
    lstrcpynA(path, doc.name.c_str(), sizeof path);
    OPENFILENAMEA dialog = file_dialog(path, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
    // The result is zero when the user cancels, and the document then stays as it was.
    if (GetSaveFileNameA(&dialog)) save_document(doc, path);
}

void open_with_dialog() {
    char path[MAX_PATH] = "";
    OPENFILENAMEA dialog = file_dialog(path, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    if (GetOpenFileNameA(&dialog)) open_document(path);
}

void on_notify(const NMHDR& header) {
    if (header.code != TCN_SELCHANGE) return;
    // The control sends this notification after the selection has moved, so the current index is
    // the new tab. It can index editor.documents because that list is in tab order.
    const int index = static_cast<int>(SendMessageA(header.hwndFrom, TCM_GETCURSEL, 0, 0));
    if (header.hwndFrom == editor.doc_tabs && index >= 0 &&
        index < static_cast<int>(editor.documents.size()))
        activate_document(editor.documents[index].id);
    else if (header.hwndFrom == editor.side_tabs)
        show_side_page(index);
}

// WM_DESTROY arrives while the child windows still exist, so the pages and edits can still be used
// here. kiv is still running too: WinMain calls kiv_uninit only after the quit message has ended
// its loop.
void on_destroy() {
    KillTimer(editor.window, BURST_TIMER);
    // The panel goes with its tab page, recording its column widths, before
    // kiv_uninit stores them.
    destroy_side_pages();
    close_all_documents();
    PostQuitMessage(0);
}

LRESULT CALLBACK main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE: layout_main_window(); return 0;
    case WM_COMMAND:
        // For a control's notification lparam is its window handle, which is how the edit's
        // document is found.
        if (HIWORD(wparam) == EN_CHANGE) {
            if (Document* doc = document_of_edit(reinterpret_cast<HWND>(lparam))) on_edit_change(*doc);
            return 0;
        }
        // The high word is 0 for a button click and 1 for an accelerator, so both take the same
        // path; other notifications are dropped.
        if (HIWORD(wparam) == BN_CLICKED || HIWORD(wparam) == 1) run_command(LOWORD(wparam));
        return 0;
    case WM_NOTIFY: on_notify(*reinterpret_cast<const NMHDR*>(lparam)); return 0;
    case WM_TIMER:
        if (wparam == BURST_TIMER) on_burst_timer();
        else if (wparam == SCRIPT_TIMER) on_script_timer();
        return 0;
    // This message and the next are posted from inside kiv's callbacks, so that the work is done
    // once kiv has finished its own call.
    case WM_APP_REFRESH: update_commands(); return 0;
    case WM_APP_EXTRACTED: open_extracted_snapshots(); return 0;
    case WM_DESTROY: on_destroy(); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Touches the button only where something differs, since update_commands runs after each key or
// mouse button release and needless repaints would flicker. A null text leaves the label alone.
void set_button(HWND button, const char* text, bool enabled) {
    char current[64] = "";
    GetWindowTextA(button, current, sizeof current);
    if (text && lstrcmpA(current, text) != 0) SetWindowTextA(button, text);
    if ((IsWindowEnabled(button) != FALSE) != enabled) EnableWindow(button, enabled);
}

}  // namespace

bool create_main_window(HINSTANCE instance, int show) {
    editor.instance = instance;
    editor.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    WNDCLASSA main_class = {};
    main_class.lpfnWndProc = main_proc;
    main_class.hInstance = instance;
    main_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_HOST_TAB));
    main_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour used as a class brush must be given as its index plus one.
    main_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main_class.lpszClassName = MAIN_CLASS;
    if (!RegisterClassA(&main_class)) return false;
    editor.window = CreateWindowExA(0, MAIN_CLASS, ui_text().app_title,
                                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 940, 600, nullptr,
                                    nullptr, instance, nullptr);
    // The controls are created after the window handle is stored, as they take it as their parent.
    // On false WinMain shuts kiv down and exits.
    if (!editor.window || !create_controls()) return false;
    ShowWindow(editor.window, show);
    layout_main_window();
    return true;
}

void layout_main_window() {
    RECT client;
    GetClientRect(editor.window, &client);
    // On WM_SIZE a status bar places itself along the bottom of its parent, whatever size is
    // passed; its height is measured only after that.
    SendMessageA(editor.status, WM_SIZE, 0, 0);
    RECT status_rect;
    GetWindowRect(editor.status, &status_rect);
    const int bottom = client.bottom - (status_rect.bottom - status_rect.top) - MARGIN;
    // The side pane has a fixed width and the documents take the rest: in a client area 900 wide
    // the tabs span 4 to 592 and the pane 596 to 896.
    const int side_left = client.right - MARGIN - SIDE_WIDTH;

    RECT documents = {MARGIN, BAR_HEIGHT, side_left - MARGIN, bottom};
    MoveWindow(editor.doc_tabs, documents.left, documents.top, documents.right - documents.left,
               documents.bottom - documents.top, TRUE);
    // Shrinks the rectangle in place from the whole tab control to the area inside it. All edits
    // get that area, hidden ones included, so switching tabs needs no new layout.
    SendMessageA(editor.doc_tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&documents));
    for (const Document& doc : editor.documents)
        MoveWindow(doc.edit, documents.left, documents.top, documents.right - documents.left,
                   documents.bottom - documents.top, TRUE);

    layout_side_pane(RECT{side_left, BAR_HEIGHT, client.right - MARGIN, bottom});
    // The tab controls lie under their pages.
    SetWindowPos(editor.doc_tabs, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(editor.side_tabs, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void update_commands() {
    const Document* doc = active_document();
    const unsigned id = doc ? doc->id : 0;
    set_button(editor.back, nullptr, doc && kiv_can_backward(id));
    set_button(editor.forward, nullptr, doc && kiv_can_forward(id));
    int state = doc ? kiv_undo_state(id) : UNDO_STATE_NONE;
    // The state indexes undo_label, so a value outside the known range is treated as nothing to
    // undo.
    if (state < UNDO_STATE_NONE || state > UNDO_STATE_TO_SAVED) state = UNDO_STATE_NONE;
    set_button(editor.undo, ui_text().undo_label[state], state != UNDO_STATE_NONE);
    set_button(editor.close, nullptr, doc != nullptr);
}

// Must be called whenever the active document, its name or its modified flag changes, as
// history_changed does.
void update_title() {
    const Document* doc = active_document();
    std::string title = ui_text().app_title;
    if (doc) title += " - " + doc->name + (doc->modified ? " *" : "");
    SetWindowTextA(editor.window, title.c_str());
}

void set_status(const std::string& text) {
    SendMessageA(editor.status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void run_command(int command) {
    // An accelerator pressed in a document does not end the typing burst in the message loop, so
    // it is ended here: Undo and Save then work on a history that holds the latest typing.
    flush_all_bursts();
    // Looked up after the flush and not used past the switch, because New, Open and Close change
    // the document list.
    const Document* doc = active_document();
    switch (command) {
    case IDC_NEW:
        new_document(ui_text().untitled + std::to_string(++editor.untitled_count), "",
                     ui_text().op_new);
        break;
    case IDC_OPEN: open_with_dialog(); break;
    case IDC_CLOSE:
        if (doc) close_document(doc->id);
        break;
    case IDC_BACK:
        if (doc) kiv_backward(doc->id);
        break;
    case IDC_FORWARD:
        if (doc) kiv_forward(doc->id);
        break;
    case IDC_UNDO:
        if (doc) kiv_undo(doc->id);
        break;
    case IDC_SAVE:
    case IDC_SAVE_AS:
        if (Document* active = active_document()) save_with_dialog(*active, command == IDC_SAVE_AS);
        break;
    }
    // Looks the active document up afresh, as the command may have opened or closed one.
    update_commands();
}
