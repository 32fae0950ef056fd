// The editor's state: its windows and the open documents. One instance,
// living for the whole run on the user-interface thread.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "kiv.h"

struct Document {
    unsigned id = 0;      // the file id given to kiv
    std::string path;     // given to kiv_initfile: the file, or an unsaved document's name
    std::string name;     // the tab's text
    HWND edit = nullptr;
    const char* burst = nullptr;  // operation of the edits not yet pushed, if any
    std::string current_text;     // of kiv's current snapshot, as last pushed or restored
    bool kiv_knows_text = false;  // kiv holds current_text as what the edit shows (it was pushed,
                                  // or its restore accepted): the next push can be an edit of it
    bool has_file = false;        // path names a file: Save writes there without asking, and
                                  // its history is saved when it closes
    bool modified = false;        // kiv's current snapshot is not the one on disk
};

// A tab page built for a TabRegisterProc call.
struct SidePage {
    HWND page = nullptr;
    HWND content = nullptr;  // what the page's creation function returned
};

struct Editor {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HWND doc_tabs = nullptr;
    HWND side_tabs = nullptr;
    HWND status = nullptr;
    HWND back = nullptr;
    HWND forward = nullptr;
    HWND undo = nullptr;
    HWND close = nullptr;
    HFONT font = nullptr;
    std::vector<Document> documents;  // in tab order
    std::vector<SidePage> side_pages; // in tab order
    unsigned active = 0;              // id of the shown document, 0 for none
    unsigned next_id = 1;
    int untitled_count = 0;
    bool restoring = false;           // set while a snapshot is put into an edit
    std::string registered_title;     // what kiv_tab_register offered
    HICON registered_icon = nullptr;
};

extern Editor editor;

// Private messages of the main window.
enum : UINT {
    WM_APP_REFRESH = WM_APP + 1,   // update the commands after the library has finished
    WM_APP_EXTRACTED = WM_APP + 2, // open the queued extracted snapshots
};

Document* find_document(unsigned id);
Document* document_of_edit(HWND edit);
Document* active_document();
HWND history_panel();  // the panel kiv created in the side pane, or null

std::string document_text(const Document& doc);
void set_document_text(Document& doc, const std::string& text);

// Documents (documents.cpp).
// The file a document opened from path keeps its history in between runs
// (created folders and all); empty when there is no application data folder.
std::string history_file(const std::string& path);
unsigned new_document(const std::string& name, const std::string& text, const char* first_operation);
unsigned open_document(const std::string& path);
// Writes the document's text to path; a new path renames it (Save As).
bool save_document(Document& doc, const std::string& path);
void close_document(unsigned id);
void activate_document(unsigned id);
void close_all_documents();

// The main window (main_window.cpp).
bool create_main_window(HINSTANCE instance, int show);
void layout_main_window();
void update_commands();
// The window's title: the active document's name, with " *" while it is modified.
void update_title();
void set_status(const std::string& text);
void run_command(int command);
