// The only way the engine changes the history panel. Rows are addressed by
// index (row i shows snapshot i); the operations carry no file id and report
// nothing. With no panel they do nothing. A row's marks (current, saved) go
// with the row when rows are inserted or deleted before it.
//
// panel_insert_row is split in two for the callers that move the mark between
// inserting a row and writing its texts, so the panel sees the messages in
// the documented order.
#pragma once

namespace kiv {

void panel_clear();
void panel_set_title(const char* path);
void panel_insert_empty_row(int index);               // cleared box, empty texts
void panel_write_row(int index, const char* operation);  // "Index" and "Operations"
void panel_delete_row(int index);
void panel_mark_current(int position);
void panel_mark_saved(int row);  // the row of the snapshot on disk; -1 for none
void panel_renumber();

// Brackets many view operations that nothing outside kiv can observe
// between them (no callback to the host runs inside), so the panel may
// make them cheaper and show the result once; they nest.
void panel_begin_batch();
void panel_end_batch();

class ViewBatch {
public:
    ViewBatch() { panel_begin_batch(); }
    ~ViewBatch() { panel_end_batch(); }
    ViewBatch(const ViewBatch&) = delete;
    ViewBatch& operator=(const ViewBatch&) = delete;
};

inline void panel_insert_row(int index, const char* operation) {
    panel_insert_empty_row(index);
    panel_write_row(index, operation);
}

}  // namespace kiv
