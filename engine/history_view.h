// The view operations of one history: they reach the panel only while the
// panel shows that history, so that work on any other file leaves the rows
// of the shown one alone.
#pragma once
#include "library.h"
#include "view.h"

namespace kiv {

class HistoryView {
public:
    explicit HistoryView(const FileHistory& history) : history_(history) {}

    void insert_empty_row(int index) const { if (shown()) panel_insert_empty_row(index); }
    void write_row(int index) const { if (shown()) panel_write_row(index); }
    void delete_row(int index) const { if (shown()) panel_delete_row(index); }
    void mark_current(int position) const { if (shown()) panel_mark_current(position); }
    void set_title(const char* path) const { if (shown()) panel_set_title(path); }

    // Asked at every operation, not once: a callback in the middle of the
    // operation may kiv_switch to another file, whose rows the rest of the
    // operation must then leave alone.
    bool shown() const { return library().is_shown(history_); }

private:

    const FileHistory& history_;
};

// Fills the emptied panel with history's title and visible rows, marks its
// position, and makes it the shown history.
void show_history(FileHistory& history);

}  // namespace kiv
