// A recording stand-in for the history panel: it models what a list view
// would show (rows with their texts and check marks, the title) and logs
// every view operation, together with the host callbacks, in one sequence.
#pragma once
#include <string>
#include <vector>

namespace kiv::test {

struct FakeRow {
    std::string index;      // "Index" text
    std::string operation;  // "Operations" text
    bool checked = false;
    bool saved = false;  // the mark of the snapshot on disk
};

struct FakePanel {
    bool exists = true;  // false: the operations do nothing, like a missing panel
    std::string title;
    std::vector<FakeRow> rows;
    std::vector<std::string> log;  // "clear", "title X", "rows 3", "insert 2", "texts 2 X", "delete 2",
                                   // "mark 2", "restore 7 X", "extract 7 X"
    int batches = 0;  // panel_begin_batch calls: each has the panel look at its rows again
    void reset();
    int marked_row() const;  // -1 when no row, -2 when more than one is ticked
    std::vector<std::string> operations() const;
    std::vector<std::string> indices() const;
    std::string take_log();  // the log joined with "; ", then emptied
};

FakePanel& fake_panel();

// The delete button on the rows below rows for which selected(context, row)
// holds, asked as the panel asks its list: the next selected row after one.
void delete_rows_where(int rows, bool (*selected)(void* context, int row), void* context);

}  // namespace kiv::test
