// The editor's own texts, English or Chinese (code page 936), chosen once
// from the user's language the way kiv chooses its own.
#pragma once
#include <windows.h>

struct UiText {
    const char* app_title;
    const char* new_doc;
    const char* open_doc;
    const char* close_doc;
    const char* back;
    const char* forward;
    const char* undo_label[5];  // by kiv_undo_state code
    const char* untitled;       // followed by a number
    const char* extract_of;     // followed by the source document's name
    const char* file_filter;    // GetOpenFileName filter, double-zero terminated
    const char* restored;       // status bar, followed by the operation
    // Operation names shown in the history panel.
    const char* op_new;
    const char* op_open;
    const char* op_typing;
    const char* op_paste;
    const char* op_cut;
    const char* op_delete;
    const char* op_extract;
    const char* op_changed_outside;  // kiv's own name for a document changed while closed
    const char* save_doc;
    const char* save_as;
};

bool is_chinese_language(LANGID language);
void choose_ui_text(LANGID language);
const UiText& ui_text();
