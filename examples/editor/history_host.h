// Where the editor meets kiv: recording snapshots and the callbacks that
// kiv calls back with one.
#pragma once
#include <string>

#include "editor.h"

// Hands kiv the document's whole text as a malloc block (with its
// terminating zero); kiv copies it, so the block is freed right after.
bool push_snapshot(Document& doc, const char* operation);

// Pushes the document unless its text is that of kiv's current snapshot:
// an edit control reports some keys as a change that changed nothing.
bool push_if_changed(Document& doc, const char* operation);

int KIV_CALL restore_snapshot(unsigned int id, const char* operation, const void* data,
                              unsigned int size);
// Applies a restore as an edit of the text shown: the caret and the
// selection stay where the text did not change.
int KIV_CALL restore_range(unsigned int id, const char* operation, unsigned int pos, unsigned int removed,
                           const void* data, unsigned int size, unsigned int new_total);
int KIV_CALL extract_snapshot(unsigned int id, const char* operation, const void* data, int size);

// kiv's listener: the buttons, the modified mark and the title follow every
// change of a history, the panel's own deletions included.
void KIV_CALL history_changed(unsigned int id, const KivState* state);

// Opens the documents that extract_snapshot queued.
void open_extracted_snapshots();

// What kiv_retrieve handed over while checking instead of restoring.
struct SnapshotCheck {
    bool called = false;
    bool matches_text = false;  // same bytes as the edit's text with its zero
    std::string operation;
    unsigned size = 0;
};

// Asks kiv for the document's current snapshot and compares it with the
// edit's text, leaving the edit alone.
SnapshotCheck check_current_snapshot(const Document& doc);
