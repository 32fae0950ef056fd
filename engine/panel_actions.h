// What the panel's controls do to the displayed file's history. The panel
// translates clicks into these calls; the engine mirrors the result back
// through the view operations.
#pragma once

namespace kiv {

// A click on row's check box: that snapshot becomes current. Returns the
// notification result: 1 done (or nothing to do), 0 when the host refused
// the snapshot.
int jump_to_row(int row);

// The delete button: next_selected(context, r) gives the first selected row
// after row r, -1 when there is none. Row 0 and the hidden snapshot stay.
using NextSelected = int (*)(void* context, int row);
void delete_selected_rows(NextSelected next_selected, void* context);

// The Extract button: snapshot row goes to the host's ExtractProc; a row
// without a snapshot (-1 among them) hands over the current one.
void extract_row(int row);

// What the panel's commands would act on now, for the looks of its buttons
// and its context menu: whether row has a snapshot to jump to, whether the
// first selected row after row 0 can be deleted, and whether Extract has
// anything to hand over.
bool row_can_be_jumped_to(int row);
bool any_row_deletable(NextSelected next_selected, void* context);
bool can_extract();

}  // namespace kiv
