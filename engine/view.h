// The only way the engine changes the history panel. Rows are addressed by
// index (row i shows snapshot i of the shown history); the operations carry
// no texts beyond the title and report nothing. The panel holds no copy of a
// row: it reads "Index" and "Operations" from the shown history when it
// draws or is asked (shown_operation), so an operation only says which rows
// came, went or changed. With no panel they do nothing.
#pragma once
#include <cstdint>

namespace kiv {

void panel_clear();
void panel_set_title(const char* path);
void panel_show_rows(int rows);        // the first rows snapshots of the shown history
void panel_insert_empty_row(int index);
void panel_write_row(int index);       // the row shows another snapshot
void panel_delete_row(int index);      // the rows after it move up, their numbers with them
void panel_mark_current(int position); // the one ticked row; none for an index without a row

// Brackets many view operations that nothing outside kiv can observe
// between them (no callback to the host runs inside), so the panel may
// show their result once at the end. The panel sees only the outermost
// of nested batches.
void panel_begin_batch();
void panel_end_batch();

class ViewBatch {
public:
    ViewBatch();
    ~ViewBatch();
    ViewBatch(const ViewBatch&) = delete;
    ViewBatch& operator=(const ViewBatch&) = delete;
};

inline void panel_insert_row(int index) {
    panel_insert_empty_row(index);
    panel_write_row(index);
}

// What a row shows, for the panel: the operation of snapshot row of the
// shown history, null when there is no such snapshot.
const char* shown_operation(int row);
// Whether row shows the snapshot marked as on disk (kiv_mark_saved).
bool shown_saved(int row);
// Whether the texts (operations, the title) are UTF-8 rather than the ANSI code page.
bool shown_texts_utf8();
// The same snapshot's size and the time it was recorded (clock.h), for the
// row's tip; false when there is no such snapshot.
bool shown_size_and_time(int row, std::uint32_t& size, std::int64_t& recorded);

}  // namespace kiv
