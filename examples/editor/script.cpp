#include "script.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "capture.h"
#include "editor.h"
#include "history_host.h"
#include "resource.h"
#include "script_input.h"
#include "session_checks.h"

namespace {

enum class Action {
    none,
    type,          // arg: the characters
    backspace,     // number: how many
    paste,         // arg: what the clipboard holds
    open_notes,    // opens a small file the script writes
    type_over,     // arg: the characters, typed with the whole text selected
    cut,           // number: first selected character; arg: the selected text
    click_tab,     // number: the document tab
    click_button,  // number: the command
    click_check,   // number: the panel row whose check box is clicked
    select_row,    // number: the panel row clicked on its operation text
    panel_delete,  // the panel's delete button
    panel_extract, // the panel's Extract button
    save_as,       // arg: the new file's name, in the notes' folder (no dialog)
    reopen_notes,  // closes the notes, saving their history, and opens them again
};

struct Step {
    const char* what;
    Action action;
    const char* arg;
    int number;
    Expect expect;
    const char* shot;  // screenshot name, or null
};

const char NOTES[] = "milk eggs bread";

// Expect: document, text, rows (New Open Typing Paste Cut Delete Extract),
// ticked row, kiv_undo_state, Back enabled, Forward enabled, the row on disk,
// and how the step's snapshot reached kiv (Bytes, an Edit's range, - none).
// The last document's text is double-byte characters of code page 936
// (in another code page, two characters each), typed over so that the bytes
// that changed are half of a character: a range must take it whole.
const Step steps[] = {
    {"start", Action::none, nullptr, 0, {'A', "", "N", 0, 0, false, false, -1, 'B'}, nullptr},
    {"type", Action::type, "Hello", 0, {'A', "Hello", "NT", 1, 2, true, false, -1, 'E'}, nullptr},
    {"type more", Action::type, " world", 0, {'A', "Hello world", "NTT", 2, 2, true, false, -1, 'E'}, nullptr},
    {"select all", Action::type, "\x01", 0, {'A', "Hello world", "NTT", 2, 2, true, false, -1, '-'}, nullptr},
    {"paste", Action::paste, "!!", 0, {'A', "Hello world!!", "NTTP", 3, 2, true, false, -1, 'E'}, "typing"},
    {"open a second document", Action::open_notes, nullptr, 0, {'B', NOTES, "O", 0, 0, false, false, 0, 'B'}, nullptr},
    {"cut", Action::cut, "eggs ", 5, {'B', "milk bread", "OC", 1, 2, true, false, 0, 'E'}, nullptr},
    {"type in the second", Action::type, " tea", 0, {'B', "milk bread tea", "OCT", 2, 2, true, false, 0, 'E'}, "second-document"},
    {"save", Action::click_button, nullptr, IDC_SAVE, {'B', "milk bread tea", "OCT", 2, 2, true, false, 2, '-'}, "saved"},
    {"save as", Action::save_as, "list.txt", 0, {'B', "milk bread tea", "OCT", 2, 2, true, false, 2, '-'}, nullptr},
    {"switch back", Action::click_tab, nullptr, 0, {'A', "Hello world!!", "NTTP", 3, 2, true, false, -1, '-'}, nullptr},
    {"delete", Action::backspace, nullptr, 3, {'A', "Hello worl", "NTTPD", 4, 2, true, false, -1, 'E'}, nullptr},
    {"undo", Action::click_button, nullptr, IDC_UNDO, {'A', "Hello world!!", "NTTP", 3, 1, true, false, -1, '-'}, "undo"},
    {"redo", Action::click_button, nullptr, IDC_UNDO, {'A', "Hello worl", "NTTPD", 4, 2, true, false, -1, '-'}, nullptr},
    {"back", Action::click_button, nullptr, IDC_BACK, {'A', "Hello world!!", "NTTPD", 3, 3, true, true, -1, '-'}, nullptr},
    {"back again", Action::click_button, nullptr, IDC_BACK, {'A', "Hello world", "NTTPD", 2, 3, true, true, -1, '-'}, "step-back"},
    {"to latest", Action::click_button, nullptr, IDC_UNDO, {'A', "Hello worl", "NTTPD", 4, 4, true, false, -1, '-'}, nullptr},
    {"to saved", Action::click_button, nullptr, IDC_UNDO, {'A', "Hello world", "NTTPD", 2, 3, true, true, -1, '-'}, nullptr},
    {"click a row", Action::click_check, nullptr, 1, {'A', "Hello", "NTTPD", 1, 3, true, true, -1, '-'}, "click"},
    {"select a row", Action::select_row, nullptr, 3, {'A', "Hello", "NTTPD", 1, 3, true, true, -1, '-'}, nullptr},
    {"delete the row", Action::panel_delete, nullptr, 0, {'A', "Hello", "NTTD", 1, 3, true, true, -1, '-'}, "delete"},
    {"extract", Action::panel_extract, nullptr, 0, {'C', "Hello", "E", 0, 0, false, false, -1, 'B'}, "extract"},
    {"close", Action::click_button, nullptr, IDC_CLOSE, {'B', "milk bread tea", "OCT", 2, 2, true, false, 2, '-'}, nullptr},
    {"switch to the first", Action::click_tab, nullptr, 0, {'A', "Hello", "NTTD", 1, 3, true, true, -1, '-'}, nullptr},
    {"forward", Action::click_button, nullptr, IDC_FORWARD, {'A', "Hello world", "NTTD", 2, 3, true, true, -1, '-'}, nullptr},
    {"to latest again", Action::click_button, nullptr, IDC_UNDO, {'A', "Hello worl", "NTTD", 3, 4, true, false, -1, '-'}, nullptr},
    {"type after stepping", Action::type, "d", 0, {'A', "Hello world", "NTTDT", 4, 2, true, false, -1, 'E'}, nullptr},
    {"select the current row", Action::select_row, nullptr, 4, {'A', "Hello world", "NTTDT", 4, 2, true, false, -1, '-'}, nullptr},
    {"delete the current row", Action::panel_delete, nullptr, 0, {'A', "Hello worl", "NTTD", 3, 2, true, false, -1, '-'}, nullptr},
    {"undo after deleting", Action::click_button, nullptr, IDC_UNDO, {'A', "Hello world", "NTT", 2, 1, true, false, -1, '-'}, "end"},
    // The notes' history outlives them: closed, it is saved; opened again,
    // the file (as Save As wrote it) is the saved current document, and the
    // history comes back as it was.
    {"switch to the notes", Action::click_tab, nullptr, 1, {'B', "milk bread tea", "OCT", 2, 2, true, false, 2, '-'}, nullptr},
    {"reopen the notes", Action::reopen_notes, nullptr, 0, {'D', "milk bread tea", "OCT", 2, 2, true, false, 2, '-'}, "reopened"},
    {"jump to a saved row", Action::click_check, nullptr, 1, {'D', "milk bread", "OCT", 1, 3, true, true, 2, '-'}, "reopened-jump"},
    {"a new document", Action::click_button, nullptr, IDC_NEW, {'E', "", "N", 0, 0, false, false, -1, 'B'}, nullptr},
    // "啊", then "阿" over it (the same lead byte), then "雹" over that (the same trail byte).
    {"type a double-byte character", Action::type, "\xb0\xa1", 0, {'E', "\xb0\xa1", "NT", 1, 2, true, false, -1, 'E'}, nullptr},
    {"type over it", Action::type_over, "\xb0\xa2", 0, {'E', "\xb0\xa2", "NTT", 2, 2, true, false, -1, 'E'}, nullptr},
    {"type over it again", Action::type_over, "\xb1\xa2", 0, {'E', "\xb1\xa2", "NTTT", 3, 2, true, false, -1, 'E'}, nullptr},
    {"back over a character", Action::click_button, nullptr, IDC_BACK, {'E', "\xb0\xa2", "NTTT", 2, 3, true, true, -1, '-'}, nullptr},
    {"forward over a character", Action::click_button, nullptr, IDC_FORWARD, {'E', "\xb1\xa2", "NTTT", 3, 3, true, false, -1, '-'}, nullptr},
    {"type after a range restore", Action::type, "\xb0\xa1", 0, {'E', "\xb1\xa2\xb0\xa1", "NTTTT", 4, 2, true, false, -1, 'E'}, "double-byte"},
};

constexpr int STEP_COUNT = sizeof steps / sizeof steps[0];
constexpr UINT TICK_MS = 150;
constexpr int MAX_WAITS = 100;  // ticks a step may wait for a pending burst

ScriptOptions options;
CheckTally tally;
int step_index = 0;
bool acted = false;
int waits = 0;
unsigned roles[5] = {};  // document ids of 'A' to 'E'
unsigned pushes_checked = 0;  // last_push().count when the last step was checked
std::string notes_path;
bool running = false;

HWND panel_control(int id) { return GetDlgItem(history_panel(), id); }
HWND panel_list() { return FindWindowExA(history_panel(), nullptr, WC_LISTVIEWA, nullptr); }

bool any_burst_pending() {
    for (const Document& doc : editor.documents)
        if (doc.burst) return true;
    return false;
}

std::string notes_folder;

// In a folder of its own per process: two sessions may run side by side.
std::string write_notes() {
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    notes_folder = std::string(temp) + "kivdemo-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(notes_folder.c_str(), nullptr);
    const std::string path = notes_folder + "\\notes.txt";
    std::ofstream(path, std::ios::binary) << NOTES;
    return path;
}

// The histories the session's files may have left in the demo's folder.
void forget_notes_histories() {
    for (const char* name : {"notes.txt", "list.txt"})
        DeleteFileA(history_file(notes_folder + "\\" + name).c_str());
}

// Where a user would click before typing on.
void post_caret_to_end(HWND edit) {
    const int end = GetWindowTextLengthA(edit);
    PostMessageA(edit, EM_SETSEL, end, end);
}

bool click_button(int id) {
    HWND button = GetDlgItem(editor.window, id);
    tally.expect(button && IsWindowEnabled(button), "the command is offered (its button is enabled)");
    return post_click_center(button);
}

bool act(const Step& step) {
    const Document* doc = active_document();
    HWND edit = doc ? doc->edit : nullptr;
    POINT point = {};
    switch (step.action) {
    case Action::none: return true;
    case Action::type:
        post_caret_to_end(edit);
        post_chars(edit, step.arg);
        return true;
    case Action::type_over:
        PostMessageA(edit, EM_SETSEL, 0, -1);
        post_chars(edit, step.arg);
        return true;
    case Action::backspace:
        post_caret_to_end(edit);
        post_chars(edit, std::string(step.number, '\b'));
        return true;
    case Action::paste:
        if (!put_on_clipboard(editor.window, step.arg)) return false;
        post_caret_to_end(edit);
        post_chars(edit, "\x16");
        return true;
    case Action::open_notes:
        notes_path = write_notes();
        // A session of its own: whatever an earlier one saved for these paths goes.
        forget_notes_histories();
        return open_document(notes_path) != 0;
    case Action::cut:
        PostMessageA(edit, EM_SETSEL, step.number, step.number + std::strlen(step.arg));
        post_chars(edit, "\x18");
        return true;
    case Action::click_tab: {
        RECT rect;
        if (!SendMessageA(editor.doc_tabs, TCM_GETITEMRECT, step.number, reinterpret_cast<LPARAM>(&rect)))
            return false;
        post_click(editor.doc_tabs, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        return true;
    }
    case Action::click_button: return click_button(step.number);
    case Action::click_check:
        if (!checkbox_point(panel_list(), step.number, point)) return false;
        post_click(panel_list(), point);
        return true;
    case Action::select_row:
        if (!cell_point(panel_list(), step.number, 2, point)) return false;
        post_click(panel_list(), point);
        return true;
    // The panel's delete and Extract buttons are its controls 1014 and 1015.
    case Action::panel_delete: return post_click_center(panel_control(1014));
    case Action::panel_extract: return post_click_center(panel_control(1015));
    case Action::save_as: {
        Document* active = active_document();
        return active && save_document(*active, notes_folder + "\\" + step.arg);
    }
    case Action::reopen_notes: {
        const Document* active = active_document();
        if (!active) return false;
        const std::string path = active->path;
        close_document(active->id);
        return open_document(path) != 0;
    }
    }
    return false;
}

void check_role(char role) {
    unsigned& id = roles[role - 'A'];
    if (!id) {
        for (unsigned other : roles)
            tally.expect(other != editor.active, "a new document is active");
        id = editor.active;
    }
    tally.expect(editor.active == id, std::string("document ") + role + " is active");
}

void save_shot(const char* name) {
    if (options.shots.empty() || !name) return;
    char file[64];
    std::snprintf(file, sizeof file, "\\demo-%02d-%s.bmp", step_index, name);
    const std::string path = options.shots + file;
    if (!save_window_bitmap(editor.window, path)) tally.expect(false, "screenshot " + path);
}

// The width the session gives the Operations column, as a user dragging its
// border would; kiv stores it when the panel is gone and kiv_uninit runs.
constexpr int OPERATIONS_WIDTH = 150;

void finish() {
    KillTimer(editor.window, SCRIPT_TIMER);
    running = false;
    // The notes and their histories go with the session.
    forget_notes_histories();
    for (Document& doc : editor.documents)
        if (!notes_folder.empty() && doc.path.rfind(notes_folder, 0) == 0) doc.has_file = false;
    if (!notes_path.empty()) DeleteFileA(notes_path.c_str());
    if (!notes_folder.empty()) DeleteFileA((notes_folder + "\\list.txt").c_str());  // of Save As
    if (!notes_folder.empty()) RemoveDirectoryA(notes_folder.c_str());
    SendMessageA(panel_list(), LVM_SETCOLUMNWIDTH, 2, OPERATIONS_WIDTH);
    DestroyWindow(editor.window);
}

DWORD stored_width(const char* name) {
    HKEY key = nullptr;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\kivdemo\\kiv", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        value = 0;
    RegCloseKey(key);
    return value;
}

void verify(const Step& step) {
    set_status("Step " + std::to_string(step_index) + ": " + step.what);
    check_role(step.expect.role);
    check_expectation(step.expect, pushes_checked, tally);
    pushes_checked = last_push().count;
    save_shot(step.shot);
}

}  // namespace

ScriptOptions parse_script_options(int argc, char** argv) {
    ScriptOptions parsed;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0) parsed.run = true;
        else if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) parsed.shots = argv[++i];
    }
    return parsed;
}

void start_script(const ScriptOptions& chosen) {
    options = chosen;
    running = true;
    tally.step = "registration";
    check_registration(tally);
    SetTimer(editor.window, SCRIPT_TIMER, TICK_MS, nullptr);
}

// One tick acts, the next ones check once the editor has settled: posted
// input is handled before a timer message, and a typing burst is pushed
// when its own timer fires.
void on_script_timer() {
    if (!running) return;
    const Step& step = steps[step_index];
    tally.step = std::to_string(step_index) + " " + step.what;
    if (!acted) {
        acted = true;
        waits = 0;
        if (!act(step)) tally.expect(false, "the step could not be carried out");
        return;
    }
    if (any_burst_pending() && ++waits < MAX_WAITS) return;
    tally.expect(!any_burst_pending(), "the typing burst was pushed");
    verify(step);
    acted = false;
    if (++step_index == STEP_COUNT) finish();
}

int end_script() {
    tally.step = "after kiv_uninit";
    const DWORD width = stored_width("width2");
    tally.expect(width == OPERATIONS_WIDTH, "stored Operations width " + std::to_string(width) +
                                                ": the panel was destroyed before kiv_uninit");
    std::printf("editor session: %d passed, %d failed\n", tally.passed, tally.failed);
    std::fflush(stdout);
    return tally.failed ? 1 : 0;
}
