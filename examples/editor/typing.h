// Names the user's edits and groups them into snapshots: a burst of typing
// (or of deleting) becomes one snapshot once the user pauses or does
// anything else; paste, cut and clear become one snapshot each at once.
#pragma once
#include "editor.h"

void attach_typing(HWND edit);

// EN_CHANGE of a document's edit.
void on_edit_change(Document& doc);

// Pushes every burst still pending. Called before any command, and before
// input reaches anything but a document's edit.
void flush_all_bursts();

// The burst timer of the main window has fired.
void on_burst_timer();

constexpr UINT_PTR BURST_TIMER = 1;
