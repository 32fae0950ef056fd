// What the panel's controls do to the displayed file's history. The panel
// translates clicks into these calls; the engine mirrors the result back
// through the view operations.
#pragma once

namespace kiv {

// A click on row's check box: that snapshot becomes current. Returns the
// notification result: 1 done (or nothing to do), 0 when the host refused
// the snapshot.
int jump_to_row(int row);

// The delete button: rows counts the panel's rows; is_selected(context, r)
// tells whether row r is selected. Row 0 and the hidden snapshot stay.
using RowSelected = bool (*)(void* context, int row);
void delete_selected_rows(int rows, RowSelected is_selected, void* context);

// The Extract button: the current snapshot goes to the host's ExtractProc.
void extract_current();

}  // namespace kiv
