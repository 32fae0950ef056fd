// What the scripted session expects after a step, and the checks that
// compare the editor, kiv's exports and the panel's list view with it.
#pragma once
#include <string>

struct Expect {
    char role;         // the active document: 'A' to 'E', in the order they appear
    const char* text;  // the edit's text
    // One letter per panel row: New Open Typing Paste Cut Delete Extract,
    // and X for the "Changed outside kiv" of a reopened file.
    const char* rows;
    int mark;          // the row whose check box is ticked
    int undo_state;    // kiv_undo_state, and so the toggle's label
    bool back;
    bool forward;
    int saved = -1;    // the row marked as on disk, -1 for none
    // How the step's snapshot reached kiv: 'B' the whole text with
    // kiv_push_bytes, 'E' the changed range with kiv_push_edit, '-' no push;
    // 0 leaves it unchecked.
    char push = 0;
};

struct CheckTally {
    int passed = 0;
    int failed = 0;
    std::string step;  // named in failure messages
    void expect(bool ok, const std::string& what);
};

// kiv_tab_register's title and icon, and the panel it created.
void check_registration(CheckTally& tally);
// pushes_before: last_push().count when the step began.
void check_expectation(const Expect& expect, unsigned pushes_before, CheckTally& tally);
