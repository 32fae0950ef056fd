/*
 * Carries out the panel's view operations on rows held in memory, so that a test can compare rows,
 * title and log with what it expects. All state sits in the one FakePanel that fake_panel()
 * returns; row texts and saved marks are read from shown_operation and shown_saved at the moment
 * of the call. While exists is false, an operation returns before it logs or changes anything.
 * Operations that take a row index log it before they check it, so a call for a row out of range
 * still shows in the log.
 */
#include "fake_panel.h"

#include <cstring>

#include "panel_actions.h"
#include "view.h"

namespace kiv::test {

FakePanel& fake_panel() {
    static FakePanel panel;
    return panel;
}

void FakePanel::reset() { *this = FakePanel(); }

// With rows 0 and 2 ticked, found becomes 0 and the second tick returns -2.
int FakePanel::marked_row() const {
    int found = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].checked) continue;
        if (found != -1) return -2;
        found = static_cast<int>(i);
    }
    return found;
}

std::vector<std::string> FakePanel::operations() const {
    std::vector<std::string> texts;
    for (const FakeRow& row : rows) texts.push_back(row.operation);
    return texts;
}

std::vector<std::string> FakePanel::indices() const {
    std::vector<std::string> texts;
    for (const FakeRow& row : rows) texts.push_back(row.index);
    return texts;
}

std::string FakePanel::take_log() {
    std::string joined;
    for (const std::string& entry : log) joined += (joined.empty() ? "" : "; ") + entry;
    log.clear();
    return joined;
}

namespace {

struct RowPredicate {
    int rows;
    bool (*selected)(void*, int);
    void* context;
};

// Starts after row, so -1 asks for the first selected row. With 4 rows and 1 and 3 selected, row 1
// gives 3 and row 3 gives -1, the end.
int next_selected(void* predicate, int row) {
    const auto& p = *static_cast<const RowPredicate*>(predicate);
    for (int r = row + 1; r < p.rows; ++r)
        if (p.selected(p.context, r)) return r;
    return -1;
}

}  // namespace

void delete_rows_where(int rows, bool (*selected)(void*, int), void* context) {
    // Lives on this stack frame, so its address is good only until this function returns.
    RowPredicate predicate{rows, selected, context};
    delete_selected_rows(next_selected, &predicate);
}

}  // namespace kiv::test

namespace kiv {

using test::fake_panel;

namespace {
bool has_row(int index) {
    return index >= 0 && index < static_cast<int>(fake_panel().rows.size());
}
}  // namespace

void panel_clear() {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("clear");
    fake_panel().rows.clear();
}

void panel_set_title(const char* path) {
    if (!fake_panel().exists) return;
    // Keeps what follows the last backslash; a path without one is taken whole. path must not be
    // null.
    const char* slash = std::strrchr(path, '\\');
    fake_panel().title = slash ? slash + 1 : path;
    fake_panel().log.push_back("title " + fake_panel().title);
}

void panel_show_rows(int rows) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("rows " + std::to_string(rows));
    fake_panel().rows.clear();
    for (int j = 0; j < rows; ++j) {
        const char* operation = shown_operation(j);
        fake_panel().rows.push_back({std::to_string(j + 1), operation ? operation : "", false, shown_saved(j)});
    }
}

void panel_insert_empty_row(int index) {
    if (!fake_panel().exists) return;
    auto& rows = fake_panel().rows;
    fake_panel().log.push_back("insert " + std::to_string(index));
    // Like a list view: an index past the end appends.
    std::size_t at = index < 0 || !has_row(index) ? rows.size() : static_cast<std::size_t>(index);
    // The new row stays blank until panel_write_row fills it, and the rows below keep their old
    // numbers.
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), test::FakeRow());
}

// The texts are read from the shown history, as the list view reads them.
void panel_write_row(int index) {
    if (!fake_panel().exists) return;
    const char* operation = shown_operation(index);
    fake_panel().log.push_back("texts " + std::to_string(index) + " " + (operation ? operation : "(none)"));
    if (!has_row(index)) return;
    auto& row = fake_panel().rows[static_cast<std::size_t>(index)];
    row.index = std::to_string(index + 1);
    row.operation = operation ? operation : "";
    row.saved = shown_saved(index);
}

// The rows after a deleted one move up with their numbers, as they do in
// an owner-data list view.
void panel_delete_row(int index) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("delete " + std::to_string(index));
    if (!has_row(index)) return;
    auto& rows = fake_panel().rows;
    rows.erase(rows.begin() + index);
    // Deleting index 1 of three rows leaves "1" and "3"; the loop starts at 1 and turns "3" into
    // "2".
    for (std::size_t j = static_cast<std::size_t>(index); j < rows.size(); ++j) rows[j].index = std::to_string(j + 1);
}

void panel_mark_current(int position) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("mark " + std::to_string(position));
    // Unticking every row first leaves at most one ticked; a position out of range, such as -1,
    // leaves none.
    for (test::FakeRow& row : fake_panel().rows) row.checked = false;
    if (has_row(position)) fake_panel().rows[static_cast<std::size_t>(position)].checked = true;
}

// Batches change what the rows cost, not what they are: the logs leave them
// out, and only count them.
void panel_begin_batch() {
    if (fake_panel().exists) ++fake_panel().batches;
}
void panel_end_batch() {}

}  // namespace kiv
