/*
 * Compares what the editor, kiv and the panel's list view show with what a step expects, and
 * counts each comparison in a tally. check_expectation runs the checks of one step on the active
 * document, and check_registration those made once at the start. A failed comparison is printed
 * and the checks go on, so one step can report several; a check returns early only where the next
 * comparison would have nothing to work on. The checks only read state, so the step's input must
 * have been handled before they run.
 */
#include "session_checks.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "editor.h"
#include "history_host.h"
#include "ui_text.h"

namespace {

// Maps a letter of Expect::rows to the text in the user interface's language. An unknown letter
// gives "?", which then shows up as a mismatch in the failure message.
const char* operation_name(char letter) {
    const UiText& text = ui_text();
    switch (letter) {
    case 'N': return text.op_new;
    case 'O': return text.op_open;
    case 'T': return text.op_typing;
    case 'P': return text.op_paste;
    case 'C': return text.op_cut;
    case 'D': return text.op_delete;
    case 'E': return text.op_extract;
    case 'X': return text.op_changed_outside;
    }
    return "?";
}

std::string window_text(HWND window) {
    // Longer texts are cut to 511 characters, so a comparison with a longer expected text would
    // fail.
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string item_text(HWND list, int row, int column) {
    char text[128] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    // The list copies the text into this buffer, cutting it at 127 characters and the zero.
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

bool ticked(HWND list, int row) {
    const LRESULT state = SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
    // A list view with check boxes uses state image 1 for an empty box and 2 for a ticked one. The
    // image index sits in bits 12 to 15, so ticked reads as 0x2000.
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What kiv's panel adds to the operation of the row on disk.
const char* saved_mark() {
    return is_chinese_language(GetUserDefaultUILanguage()) ? " (\xd2\xd1\xb1\xa3\xb4\xe6)"  // saved
                                                           : " (saved)";
}

// The part after the last backslash, or the whole path when it has none, so an empty path stays
// empty.
std::string path_tail(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void check_rows(const Expect& expect, CheckTally& tally) {
    HWND list = FindWindowExA(history_panel(), nullptr, WC_LISTVIEWA, nullptr);
    tally.expect(list != nullptr, "the panel has a list view");
    if (!list) return;
    const int rows = static_cast<int>(std::strlen(expect.rows));
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    tally.expect(count == rows, "panel rows: " + std::to_string(count) + ", expected " +
                                    std::to_string(rows));
    // Bounded by both counts: when they differ, which is already tallied above, the rows that both
    // have are still compared.
    for (int row = 0; row < rows && row < count; ++row) {
        const std::string index = item_text(list, row, 1);
        const std::string operation = item_text(list, row, 2);
        const std::string label = "row " + std::to_string(row) + ": ";
        tally.expect(index == std::to_string(row + 1), label + "Index " + quoted(index));
        // With expect.saved at -1 no row equals it, so none is expected to carry the mark. For
        // rows "OCT" and saved 2, only the third row's name gets it.
        const std::string name = std::string(operation_name(expect.rows[row])) + (row == expect.saved ? saved_mark() : "");
        tally.expect(operation == name, label + "Operations " + quoted(operation) + ", expected " + quoted(name));
        tally.expect(ticked(list, row) == (row == expect.mark),
                     label + (ticked(list, row) ? "ticked" : "not ticked"));
    }
}

// Checks the edit's text against the step, then kiv's snapshot against that same text, so a
// failure tells whether the editor or the history went astray.
void check_snapshot(const Document& doc, const Expect& expect, CheckTally& tally) {
    const std::string text = document_text(doc);
    tally.expect(text == expect.text, "text " + quoted(text) + ", expected " + quoted(expect.text));
    const SnapshotCheck snapshot = check_current_snapshot(doc);
    tally.expect(snapshot.called, "kiv_retrieve handed over the current snapshot");
    tally.expect(snapshot.matches_text, "the current snapshot (" + std::to_string(snapshot.size) +
                                            " bytes) equals the text with its zero");
    // The ticked row is the current snapshot, so its letter names the operation: rows "NTTPD" with
    // mark 3 expect the paste. mark must therefore be a valid index into rows.
    const char* marked = operation_name(expect.rows[expect.mark]);
    tally.expect(snapshot.operation == marked, "current snapshot's operation " +
                                                   quoted(snapshot.operation) + ", expected " +
                                                   quoted(marked));
}

// The modified mark of a document with a file follows kiv's saved mark,
// which the listener reports.
void check_modified(const Document& doc, CheckTally& tally) {
    KivState state = {};
    tally.expect(kiv_get_state(doc.id, &state) == 1, "kiv_get_state answers");
    // A document without a file has no saved state to compare with; for it only the title's star
    // is checked against the modified flag.
    if (doc.has_file)
        tally.expect(doc.modified == !state.at_saved, std::string("modified ") + (doc.modified ? "1" : "0") +
                                                          " as at_saved " + std::to_string(state.at_saved));
    const std::string title = window_text(editor.window);
    // The size test keeps the position passed to compare from wrapping around on a title shorter
    // than the two characters of the mark.
    const bool starred = title.size() > 2 && title.compare(title.size() - 2, 2, " *") == 0;
    tally.expect(starred == doc.modified, "window title " + quoted(title));
}

void check_commands(const Document& doc, const Expect& expect, CheckTally& tally) {
    const int state = kiv_undo_state(doc.id);
    tally.expect(state == expect.undo_state, "kiv_undo_state " + std::to_string(state) +
                                                 ", expected " + std::to_string(expect.undo_state));
    // The state indexes undo_label, so a value outside the known range must not reach it; the
    // comparison above has then already counted the failure.
    if (state >= UNDO_STATE_NONE && state <= UNDO_STATE_TO_SAVED) {
        tally.expect(window_text(editor.undo) == ui_text().undo_label[state],
                     "toggle label " + quoted(window_text(editor.undo)));
        tally.expect((IsWindowEnabled(editor.undo) != FALSE) == (state != UNDO_STATE_NONE),
                     "toggle enabled only with something to toggle");
    }
    const bool back = kiv_can_backward(doc.id) != 0;
    const bool forward = kiv_can_forward(doc.id) != 0;
    tally.expect(back == expect.back, std::string("kiv_can_backward ") + (back ? "1" : "0"));
    tally.expect(forward == expect.forward, std::string("kiv_can_forward ") + (forward ? "1" : "0"));
    // The buttons are compared with kiv's answers, not with the step's expectation, so a wrong
    // answer from kiv is counted once and not again for a button that follows it.
    tally.expect((IsWindowEnabled(editor.back) != FALSE) == back, "Back enabled as kiv_can_backward");
    tally.expect((IsWindowEnabled(editor.forward) != FALSE) == forward,
                 "Forward enabled as kiv_can_forward");
}

// Whether the bytes [from, from + length) of text are whole characters.
bool whole_characters(const std::string& text, std::size_t from, std::size_t length) {
    // An offset is a boundary when character_start gives it back unchanged. In code page 936,
    // offset 1 of the bytes B0 A1 lies inside a character, so a range starting or ending there
    // fails.
    return from + length <= text.size() && character_start(text, from) == from &&
           character_start(text, from + length) == from + length;
}

// The step's push took the path expected. An edit's range must turn the text
// kiv held into the edit's text, and neither cut a character of the one nor
// of the other; check_snapshot then finds kiv's snapshot made of it equal,
// byte for byte, to the edit's text.
void check_push(const Document& doc, const Expect& expect, unsigned pushes_before, CheckTally& tally) {
    if (!expect.push) return;
    const PushRecord& push = last_push();
    if (expect.push == '-') {
        // An unchanged count is the proof that stepping, clicking or saving pushed nothing; the
        // record itself may still describe an earlier step's push.
        tally.expect(push.count == pushes_before, "no push in this step");
        return;
    }
    tally.expect(push.count == pushes_before + 1, "one push in this step, " +
                                                      std::to_string(push.count - pushes_before) + " made");
    tally.expect(push.id == doc.id, "the push was the active document's");
    const bool edit = expect.push == 'E';
    tally.expect(push.as_edit == edit, std::string("pushed with ") + (push.as_edit ? "kiv_push_edit" : "kiv_push_bytes"));
    // The record's range is examined only when an edit was both expected and made; a mismatch has
    // been counted just above.
    if (!edit || !push.as_edit) return;
    const std::string text = document_text(doc);
    const std::string range = "range " + std::to_string(push.pos) + "+" + std::to_string(push.removed) + " -> " +
                              std::to_string(push.inserted);
    // Must hold before the replace below, since std::string throws when a start position lies
    // beyond the end.
    const bool inside = push.pos + push.removed <= push.before.size() && push.pos + push.inserted <= text.size();
    tally.expect(inside, range + " lies inside both texts");
    if (!inside) return;
    std::string made = push.before;
    // Replays the edit on the text before it. For "milk eggs bread", a range 5+5 -> 0 removes
    // "eggs " and leaves "milk bread".
    made.replace(push.pos, push.removed, text, push.pos, push.inserted);
    tally.expect(made == text, range + " of " + quoted(push.before) + " makes the edit's text");
    tally.expect(whole_characters(push.before, push.pos, push.removed) &&
                     whole_characters(text, push.pos, push.inserted),
                 range + " cuts no character");
}

}  // namespace

// Failures are flushed at once, so they are not lost if the session ends abruptly. The caller sets
// step beforehand, as it is the only thing tying a message to its place in the script.
void CheckTally::expect(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL %s: %s\n", step.c_str(), what.c_str());
    std::fflush(stdout);
}

// Needs the tab registered and its page built, because it looks at the stored title and icon as
// well as the live panel window.
void check_registration(CheckTally& tally) {
    const char* title = is_chinese_language(GetUserDefaultUILanguage()) ? "\xb2\xd9\xd7\xf7" // operations
                                                                         : "Operations";
    tally.expect(editor.registered_title == title, "tab title " + quoted(editor.registered_title));
    // kiv's Chinese texts are code page 936, and so are the double-byte
    // characters the session types: in another code page, they are two
    // characters each, and nothing could be cut.
    if (is_chinese_language(GetUserDefaultUILanguage()))
        tally.expect(GetACP() == 936, "the ANSI code page is 936, not " + std::to_string(GetACP()));
    tally.expect(editor.registered_icon != nullptr, "the tab icon is the executable's icon 129");
    tally.expect(history_panel() != nullptr && IsWindow(history_panel()),
                 "the panel was created in the tab page");
}

void check_expectation(const Expect& expect, unsigned pushes_before, CheckTally& tally) {
    const Document* doc = active_document();
    tally.expect(doc != nullptr, "a document is active");
    if (!doc) return;
    // The panel's window text is expected to be the bare file name, so a document at a path ending
    // in \notes.txt shows notes.txt.
    tally.expect(window_text(history_panel()) == path_tail(doc->path),
                 "panel title " + quoted(window_text(history_panel())));
    check_push(*doc, expect, pushes_before, tally);
    check_snapshot(*doc, expect, tally);
    check_rows(expect, tally);
    check_commands(*doc, expect, tally);
    check_modified(*doc, tally);
}
