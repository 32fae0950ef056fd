#include "fake_panel.h"

#include <cstring>

#include "view.h"

namespace kiv::test {

FakePanel& fake_panel() {
    static FakePanel panel;
    return panel;
}

void FakePanel::reset() { *this = FakePanel(); }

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
    const char* slash = std::strrchr(path, '\\');
    fake_panel().title = slash ? slash + 1 : path;
    fake_panel().log.push_back("title " + fake_panel().title);
}

void panel_insert_empty_row(int index) {
    if (!fake_panel().exists) return;
    auto& rows = fake_panel().rows;
    fake_panel().log.push_back("insert " + std::to_string(index));
    // Like a list view: an index past the end appends.
    std::size_t at = index < 0 || !has_row(index) ? rows.size() : static_cast<std::size_t>(index);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), test::FakeRow());
}

void panel_write_row(int index, const char* operation) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("texts " + std::to_string(index) + " " + operation);
    if (!has_row(index)) return;
    auto& row = fake_panel().rows[static_cast<std::size_t>(index)];
    row.index = std::to_string(index + 1);
    row.operation = operation;
}

void panel_delete_row(int index) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("delete " + std::to_string(index));
    if (has_row(index)) fake_panel().rows.erase(fake_panel().rows.begin() + index);
}

void panel_mark_current(int position) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("mark " + std::to_string(position));
    for (test::FakeRow& row : fake_panel().rows) row.checked = false;
    if (has_row(position)) fake_panel().rows[static_cast<std::size_t>(position)].checked = true;
}

void panel_mark_saved(int row) {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("saved " + std::to_string(row));
    for (test::FakeRow& each : fake_panel().rows) each.saved = false;
    if (has_row(row)) fake_panel().rows[static_cast<std::size_t>(row)].saved = true;
}

void panel_renumber() {
    if (!fake_panel().exists) return;
    fake_panel().log.push_back("renumber");
    int j = 0;
    for (test::FakeRow& row : fake_panel().rows) row.index = std::to_string(++j);
}

// Batches change what the rows cost, not what they are: the logs leave them out.
void panel_begin_batch() {}
void panel_end_batch() {}

}  // namespace kiv
