// Opening, switching and closing documents; each one is a file of kiv's.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "editor.h"
#include "history_host.h"
#include "resource.h"
#include "typing.h"
#include "ui_text.h"

Editor editor;

namespace {

int document_index(unsigned id) {
    for (std::size_t i = 0; i < editor.documents.size(); ++i)
        if (editor.documents[i].id == id) return static_cast<int>(i);
    return -1;
}

HWND create_edit(unsigned id) {
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL,
                                0, 0, 10, 10, editor.window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FIRST_EDIT + id)),
                                editor.instance, nullptr);
    if (!edit) return nullptr;
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(editor.font), FALSE);
    SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
    attach_typing(edit);
    return edit;
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The edit control wants CR LF line ends.
std::string with_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        if (text[i] != '\0') out += text[i];
    }
    return out;
}

}  // namespace

// Where the history of the file at path is kept between runs: a folder of
// the demo's own under the user's application data, one file per document,
// named after a hash of its path (FNV-1a, case-blind as Windows paths are).
std::string history_file(const std::string& path) {
    char data[MAX_PATH] = "";
    const DWORD length = GetEnvironmentVariableA("APPDATA", data, sizeof data);
    if (length == 0 || length >= sizeof data) return {};
    std::string folder = std::string(data) + "\\kivdemo";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += "\\history";
    CreateDirectoryA(folder.c_str(), nullptr);
    unsigned long long hash = 14695981039346656037ull;
    for (char c : path) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 1099511628211ull;
    }
    char name[32];
    wsprintfA(name, "\\%08lx%08lx.kivh", static_cast<unsigned long>(hash >> 32), static_cast<unsigned long>(hash));
    return folder + name;
}

namespace {

// The history saved when the file was last closed, with the text the file
// has now on top of it when that differs; false when there is none.
bool load_history(Document& doc) {
    const std::string file = history_file(doc.path);
    if (file.empty()) return false;
    const std::string text = document_text(doc);
    // The snapshots are the edit's text with its terminating zero.
    const int loaded = kiv_load(doc.id, file.c_str(), text.c_str(), static_cast<unsigned>(text.size() + 1));
    // kiv does not take a load for what the edit shows (kiv_knows_text stays
    // false), so the first push after it is the whole text.
    if (loaded) doc.current_text = text;
    return loaded != 0;
}

void save_history(const Document& doc) {
    if (!doc.has_file) return;
    const std::string file = history_file(doc.path);
    if (!file.empty()) kiv_save(doc.id, file.c_str());
}

unsigned add_document(const std::string& path, const std::string& name, const std::string& text,
                      const char* first_operation, bool is_file) {
    flush_all_bursts();
    Document doc;
    doc.id = editor.next_id;
    doc.path = path;
    doc.name = name;
    doc.has_file = is_file;
    doc.edit = create_edit(doc.id);
    if (!doc.edit) return 0;
    ++editor.next_id;
    editor.documents.push_back(doc);
    Document& added = editor.documents.back();
    set_document_text(added, text);

    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(added.name.c_str());
    SendMessageA(editor.doc_tabs, TCM_INSERTITEMA, editor.documents.size() - 1,
                 reinterpret_cast<LPARAM>(&item));

    kiv_initfile(added.path.c_str(), added.id, restore_snapshot, extract_snapshot);
    // Restores come as edits of the text shown, so the caret stays put.
    kiv_set_restore_range(added.id, restore_range);
    // The document as it was opened is the first snapshot, so the first edit
    // can be undone; a file brings back the history it had when it closed.
    if (!is_file || !load_history(added)) push_snapshot(added, first_operation);
    layout_main_window();
    activate_document(added.id);
    return added.id;
}

}  // namespace

Document* find_document(unsigned id) {
    const int index = document_index(id);
    return index < 0 ? nullptr : &editor.documents[index];
}

Document* document_of_edit(HWND edit) {
    for (Document& doc : editor.documents)
        if (doc.edit == edit) return &doc;
    return nullptr;
}

Document* active_document() { return find_document(editor.active); }

std::string document_text(const Document& doc) {
    std::string text(GetWindowTextLengthA(doc.edit) + 1, '\0');
    const int length = GetWindowTextA(doc.edit, &text[0], static_cast<int>(text.size()));
    text.resize(length);
    return text;
}

void set_document_text(Document& doc, const std::string& text) {
    editor.restoring = true;
    SetWindowTextA(doc.edit, text.c_str());
    editor.restoring = false;
    const WPARAM end = text.size();
    SendMessageA(doc.edit, EM_SETSEL, end, end);
    SendMessageA(doc.edit, EM_SCROLLCARET, 0, 0);
}

bool save_document(Document& doc, const std::string& path) {
    {
        std::ofstream file(path, std::ios::binary);
        file << doc.current_text;
        if (!file) return false;
    }
    if (path != doc.path) {
        // Save As: the history goes on under the new name.
        doc.path = path;
        doc.name = file_name_of(path);
        kiv_renamefile(doc.id, path.c_str());
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(doc.name.c_str());
        SendMessageA(editor.doc_tabs, TCM_SETITEMA, document_index(doc.id), reinterpret_cast<LPARAM>(&item));
    }
    doc.has_file = true;
    kiv_mark_saved(doc.id);  // the listener clears the modified mark
    update_title();
    return true;
}

unsigned new_document(const std::string& name, const std::string& text, const char* first_operation) {
    return add_document(name, name, text, first_operation, false);
}

unsigned open_document(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const unsigned id = add_document(path, file_name_of(path), with_crlf(bytes), ui_text().op_open, true);
    if (Document* doc = find_document(id)) {
        doc->has_file = true;
        kiv_mark_saved(id);  // what the file holds
    }
    return id;
}

void close_document(unsigned id) {
    const int index = document_index(id);
    if (index < 0) return;
    flush_all_bursts();
    save_history(editor.documents[index]);
    kiv_uninitfile(id);
    DestroyWindow(editor.documents[index].edit);
    SendMessageA(editor.doc_tabs, TCM_DELETEITEM, index, 0);
    editor.documents.erase(editor.documents.begin() + index);
    if (editor.active == id) {
        editor.active = 0;
        if (!editor.documents.empty()) {
            const std::size_t next = std::min<std::size_t>(index, editor.documents.size() - 1);
            activate_document(editor.documents[next].id);
        }
    }
    update_commands();
}

void activate_document(unsigned id) {
    const int index = document_index(id);
    if (index < 0) return;
    flush_all_bursts();
    editor.active = id;
    SendMessageA(editor.doc_tabs, TCM_SETCURSEL, index, 0);
    for (const Document& doc : editor.documents)
        ShowWindow(doc.edit, doc.id == id ? SW_SHOW : SW_HIDE);
    kiv_switch(id);
    SetFocus(editor.documents[index].edit);
    update_commands();
    update_title();
}

void close_all_documents() {
    while (!editor.documents.empty()) {
        const Document& last = editor.documents.back();
        save_history(last);
        kiv_uninitfile(last.id);
        DestroyWindow(last.edit);
        editor.documents.pop_back();
    }
    editor.active = 0;
}
