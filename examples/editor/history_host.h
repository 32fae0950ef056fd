// Where the editor meets kiv: recording snapshots and the callbacks that
// kiv calls back with one.
#pragma once
#include <cstddef>
#include <string>

#include "editor.h"

// Records the edit's text (with its terminating zero, as every snapshot of
// the demo ends) as a new snapshot. Once kiv holds what the edit shows, only
// the bytes that changed go, with kiv_push_edit; the first snapshot of a
// history, and the first after kiv lost track (a history loaded from a file,
// a failed push), is the whole text from the editor's own buffer, with
// kiv_push_bytes.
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

// How the last push reached kiv, for the scripted session's checks.
struct PushRecord {
    unsigned count = 0;    // pushes recorded so far, of every document
    unsigned id = 0;
    bool as_edit = false;  // kiv_push_edit; else kiv_push_bytes of the whole text
    std::string before;    // as_edit: the text the range was taken from
    unsigned pos = 0, removed = 0, inserted = 0;  // as_edit: the range and its new length
};
const PushRecord& last_push();

// Where the character that holds the byte at `at` starts (at itself when it
// starts one, or is the end): a range's ends are byte offsets, and a
// double-byte character of the ANSI code page must not be cut.
std::size_t character_start(const std::string& text, std::size_t at);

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
