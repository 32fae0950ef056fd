#include "history_model.h"

#include "fuzz_checks.h"

namespace kiv::fuzz {

namespace {

// The mode word's values, spelled out here so that a wrong constant in the
// engine shows.
constexpr std::uint32_t RECORDED = 1;
constexpr std::uint32_t REDONE = 2;
constexpr std::uint32_t UNDONE = 4;
constexpr std::uint32_t STEPPED = 0x10000;
constexpr std::uint32_t RETURNED = 0x20000;
constexpr std::uint32_t AT_LATEST = 0x40000;
constexpr std::uint32_t LOW = 0x0000FFFF;
constexpr std::uint32_t HIGH = 0xFFFF0000;

std::string cut(const std::optional<std::string>& text, std::size_t capacity) {
    if (!text) return std::string();
    return text->substr(0, capacity - 1);
}

std::uint32_t with_high(std::uint32_t mode, std::uint32_t high) { return (mode | HIGH) & (LOW | high); }

}  // namespace

long long HistoryModel::apply(const Op& op, const std::vector<HostCall>& calls) {
    calls_ = &calls;
    next_call_ = 0;
    long long result = run(op);
    if (next_call_ != calls.size())
        fail("the engine made " + std::to_string(calls.size()) + " host calls, the model " +
             std::to_string(next_call_));
    return result;
}

long long HistoryModel::run(const Op& op) {
    switch (op.kind) {
    case OpKind::init:
        if (depth_ > 0) return 0;
        started = true;
        return 1;
    case OpKind::uninit:
        if (depth_ > 0 || !started) return 0;
        histories.clear();
        started = false;
        shown_key = -1;
        panel_faithful = false;
        return 0;
    case OpKind::initfile: initfile(op); return 0;
    case OpKind::uninitfile: uninitfile(op.id); return 0;
    case OpKind::switch_to: switch_to(op.id); return 0;
    case OpKind::push: return push(op);
    case OpKind::deletelast: deletelast(op.id); return 0;
    case OpKind::forward: return forward(op.id);
    case OpKind::backward: return backward(op.id);
    case OpKind::can_forward: return can_forward(op.id);
    case OpKind::can_backward: return can_backward(op.id);
    case OpKind::retrieve: return retrieve(op.id);
    case OpKind::undo: return undo(op.id);
    case OpKind::undo_state: return undo_state(op.id);
    case OpKind::jump_to_row: return jump_to_row(op.row);
    case OpKind::delete_rows: delete_rows(op); return 0;
    case OpKind::extract: extract(); return 0;
    case OpKind::fail_alloc: fail_next = op.failures; return 0;
    case OpKind::toggle_panel: toggle_panel(); return 0;
    }
    return 0;
}

ModelHistory* HistoryModel::find(std::uint32_t id) {
    if (!started) return nullptr;
    for (ModelHistory& history : histories)
        if (history.id == id) return &history;
    return nullptr;
}

// Matches the next host callback the engine made against the one expected
// here, replays what the host did inside it and gives its answer.
int HistoryModel::host_call(const ModelHistory& history, int index, bool extract) {
    const ModelSnapshot& snapshot = history.snapshots.at(static_cast<std::size_t>(index));
    std::string expected = std::string(extract ? "extract" : "restore") + " of id " +
                           std::to_string(history.id) + " snapshot " + std::to_string(index) +
                           " (serial " + std::to_string(snapshot.serial) + ")";
    if (next_call_ >= calls_->size()) fail("the model expects a " + expected + " the engine did not make");
    const HostCall& call = (*calls_)[next_call_++];
    if (call.extract != extract || call.id != history.id || call.serial != snapshot.serial ||
        call.operation != snapshot.operation || call.size != (extract ? 0 : snapshot.size))
        fail("the model expects a " + expected + "; the engine made a " +
             (call.extract ? "extract" : "restore") + " of id " + std::to_string(call.id) +
             " serial " + std::to_string(call.serial));
    panel.log.push_back(std::string(extract ? "extract " : "restore ") + std::to_string(history.id) +
                        " " + snapshot.operation);
    if (call.nested) {
        ++depth_;
        long long result = run(call.nested_op);
        --depth_;
        if (result != call.nested_result)
            fail("inside a callback, " + describe(call.nested_op) + " gave " +
                 std::to_string(call.nested_result) + ", the model " + std::to_string(result));
    }
    return call.verdict;
}

void HistoryModel::initfile(const Op& op) {
    if (depth_ > 0 || !started) return;
    ModelHistory history;
    history.key = next_key_++;
    history.id = op.id;
    history.path = cut(path_text(op), 260);
    history.has_restore = op.with_restore;
    history.has_extract = op.with_extract;
    histories.push_back(history);
}

void HistoryModel::uninitfile(std::uint32_t id) {
    if (depth_ > 0 || !started || histories.empty()) return;
    for (std::size_t i = histories.size(); i-- > 0;) {
        if (histories[i].id != id) continue;
        if (histories[i].key == shown_key) {
            shown_key = -1;
            panel_faithful = false;
        }
        histories.erase(histories.begin() + static_cast<std::ptrdiff_t>(i));
        if (histories.empty()) view_clear();
        return;
    }
}

void HistoryModel::switch_to(std::uint32_t id) {
    view_clear();
    displayed_id = id;
    shown_key = -1;
    shown_mark = -1;
    // Filled from the state of an operation still running, the panel need
    // not match the history once that operation has finished.
    panel_faithful = depth_ == 0;
    if (id == 0) return;
    const ModelHistory* history = find(id);
    if (!history) return;
    shown_key = history->key;
    view_title(history->path);
    for (int j = 0; j <= history->newest_visible(); ++j) {
        view_insert_empty(*history, j);
        view_write(*history, j, history->snapshots[static_cast<std::size_t>(j)].operation);
    }
    view_mark(*history, history->position);
}

long long HistoryModel::push(const Op& op) {
    if (depth_ > 0 || !started || op.block == BlockKind::null) return 0;
    std::uint32_t size = op.block == BlockKind::heap ? op.size : 0;
    if (size == 0) return 0;
    ModelHistory* history = find(op.id);
    if (!history) return 0;
    for (int i = history->count() - 1; i > history->position; --i) {
        view_delete(*history, i);
        history->snapshots.pop_back();
    }
    if (fail_next > 0) {
        --fail_next;
        forget_hidden(*history);
        return 0;
    }
    history->snapshots.push_back({op.serial, size, cut(operation_text(op), 80)});
    history->position = history->count() - 1;
    history->mode = RECORDED;
    view_insert_empty(*history, history->position);
    view_mark(*history, history->position);
    view_write(*history, history->position, history->snapshots.back().operation);
    return 1;
}

void HistoryModel::deletelast(std::uint32_t id) {
    if (depth_ > 0) return;
    ModelHistory* history = find(id);
    if (!history) return;
    int count = history->count();
    if (count < 2) return;
    bool moved = history->position == count - 1;
    if (moved) --history->position;
    bool hid_newest = history->hidden();
    history->snapshots.pop_back();
    if (hid_newest) forget_hidden(*history);
    if (moved && history->has_restore) host_call(*history, history->position, false);
    view_delete(*history, count - 1);
    view_mark(*history, history->position);
}

// The engine's choice for a history whose hidden snapshot is gone: it stops
// hiding; with no high word it counts as redone, the newest being current.
void HistoryModel::forget_hidden(ModelHistory& history) {
    if (!history.hidden()) return;
    std::uint32_t high = history.mode & HIGH;
    history.mode = high ? high : REDONE;
}

void HistoryModel::set_step_mode(ModelHistory& history) {
    history.mode = history.hidden() ? (STEPPED | UNDONE) : STEPPED;
}

long long HistoryModel::forward(std::uint32_t id) {
    if (depth_ > 0) return 0;
    ModelHistory* history = find(id);
    if (!history || history->position < 0 || history->position >= history->newest_visible()) return 0;
    ++history->position;
    if (!history->has_restore) return 0;
    if (!host_call(*history, history->position, false)) return 0;
    set_step_mode(*history);
    view_mark(*history, history->position);
    return 1;
}

long long HistoryModel::backward(std::uint32_t id) {
    if (depth_ > 0) return 0;
    ModelHistory* history = find(id);
    if (!history || history->position <= 0) return 0;
    --history->position;
    if (!history->has_restore) return 0;
    host_call(*history, history->position, false);
    set_step_mode(*history);
    view_mark(*history, history->position);
    return 1;
}

long long HistoryModel::can_forward(std::uint32_t id) {
    const ModelHistory* history = find(id);
    return history && history->position >= 0 && history->position < history->newest_visible();
}

long long HistoryModel::can_backward(std::uint32_t id) {
    const ModelHistory* history = find(id);
    return history && history->position > 0;
}

long long HistoryModel::retrieve(std::uint32_t id) {
    const ModelHistory* history = find(id);
    if (!history || !history->has_restore || history->position < 0) return 0;
    return host_call(*history, history->position, false) ? 1 : 0;
}

long long HistoryModel::undo(std::uint32_t id) {
    if (depth_ > 0 || !started) return 0;
    // Only the oldest registration of an id is toggled.
    ModelHistory* history = find(id);
    if (!history || !history->has_restore) return 0;
    return toggle(*history) == Toggle::done ? 1 : 0;
}

HistoryModel::Toggle HistoryModel::toggle(ModelHistory& history) {
    if (history.mode == RECORDED || history.mode == REDONE) return undo_newest(history);
    if (history.mode == UNDONE) return redo_newest(history);
    std::uint32_t high = history.mode & HIGH;
    if (high == STEPPED || high == RETURNED) return jump_to_latest(history);
    if (high == AT_LATEST) return return_to_saved(history);
    return Toggle::next_record;
}

HistoryModel::Toggle HistoryModel::undo_newest(ModelHistory& history) {
    if (history.position == 0) return Toggle::refused;
    view_delete(history, history.count() - 1);
    --history.position;
    host_call(history, history.position, false);
    view_mark(history, history.position);
    history.mode = UNDONE;
    return Toggle::done;
}

HistoryModel::Toggle HistoryModel::redo_newest(ModelHistory& history) {
    if (history.position + 1 > history.count() - 1) return Toggle::refused;
    ++history.position;
    view_insert_empty(history, history.position);
    view_mark(history, history.position);
    view_write(history, history.position,
               history.snapshots[static_cast<std::size_t>(history.position)].operation);
    host_call(history, history.position, false);
    history.mode = REDONE;
    return Toggle::done;
}

HistoryModel::Toggle HistoryModel::jump_to_latest(ModelHistory& history) {
    int target = history.newest_visible();
    if (target < 0) return Toggle::refused;
    history.saved_position = history.position;
    history.position = target;
    history.mode = with_high(history.mode, AT_LATEST);
    return end_jump(history);
}

// A saved position that no longer names a visible snapshot is not returned
// to: after the delete button it may name the hidden one (the engine's choice).
HistoryModel::Toggle HistoryModel::return_to_saved(ModelHistory& history) {
    int saved = history.saved_position;
    if (saved >= 0 && saved <= history.newest_visible()) {
        history.position = saved;
        history.mode = with_high(history.mode, RETURNED);
    }
    return end_jump(history);
}

HistoryModel::Toggle HistoryModel::end_jump(ModelHistory& history) {
    int newest = history.count() - 1;
    if (history.position == newest && history.saved_position == newest) return Toggle::done;
    view_mark(history, history.position);
    return host_call(history, history.position, false) ? Toggle::done : Toggle::next_record;
}

long long HistoryModel::undo_state(std::uint32_t id) {
    if (!started) return 0;
    for (const ModelHistory& history : histories) {
        if (history.id != id) continue;
        if (history.count() < 2) return 0;
        if (history.mode == UNDONE) return 1;
        if (history.mode == RECORDED || history.mode == REDONE) return 2;
        std::uint32_t high = history.mode & HIGH;
        if (high == STEPPED || high == RETURNED) return 3;
        if (high == AT_LATEST) return 4;
    }
    return 0;
}

// A click on a check box; rows past the newest visible snapshot are some
// other file's and are passed over, and a callback that shows another file
// does not move the click to it (the engine's choices).
long long HistoryModel::jump_to_row(int row) {
    if (depth_ > 0 || !started) return 1;
    ModelHistory* history = shown();
    if (!history || row < 0 || row > history->newest_visible()) return 1;
    set_step_mode(*history);
    view_mark(*history, row);
    if (row == history->position) return 1;
    history->position = row;
    if (history->has_restore && !host_call(*history, row, false)) return 0;
    return 1;
}

void HistoryModel::delete_rows(const Op& op) {
    if (depth_ > 0) return;
    ModelHistory* history = shown();
    if (!history) return;
    bool deleted_current = false;
    for (int r = op.rows - 1; r >= 1; --r) {
        if (!row_selected(op.selection, r) || r > history->newest_visible()) continue;
        view_delete(*history, r);
        history->snapshots.erase(history->snapshots.begin() + r);
        if (r <= history->position) {
            if (r == history->position) deleted_current = true;
            --history->position;
        }
    }
    if (deleted_current && history->has_restore) host_call(*history, history->position, false);
    view_mark(*history, history->position);
    view_renumber(*history);
}

void HistoryModel::extract() {
    if (depth_ > 0) return;
    const ModelHistory* history = shown();
    if (!history || !history->has_extract || history->position < 0) return;
    host_call(*history, history->position, true);
}

void HistoryModel::toggle_panel() {
    panel.exists = !panel.exists;
    panel.rows.clear();
    panel.title.clear();
    shown_key = -1;
    panel_faithful = false;
}

// The panel's commands act on the history it was filled from.
ModelHistory* HistoryModel::shown() {
    if (!started || shown_key < 0) return nullptr;
    for (ModelHistory& history : histories)
        if (history.key == shown_key) return &history;
    return nullptr;
}

bool HistoryModel::has_row(int index) const {
    return index >= 0 && index < static_cast<int>(panel.rows.size());
}

void HistoryModel::view_clear() {
    if (!panel.exists) return;
    panel.log.push_back("clear");
    panel.rows.clear();
}

void HistoryModel::view_title(const std::string& path) {
    if (!panel.exists) return;
    std::size_t slash = path.rfind('\\');
    panel.title = slash == std::string::npos ? path : path.substr(slash + 1);
    panel.log.push_back("title " + panel.title);
}

void HistoryModel::view_insert_empty(const ModelHistory& owner, int index) {
    if (owner.key != shown_key) return;  // only the shown history reaches the panel
    if (!panel.exists) return;
    panel.log.push_back("insert " + std::to_string(index));
    std::size_t at = has_row(index) ? static_cast<std::size_t>(index) : panel.rows.size();
    panel.rows.insert(panel.rows.begin() + static_cast<std::ptrdiff_t>(at), ModelRow());
}

void HistoryModel::view_write(const ModelHistory& owner, int index, const std::string& operation) {
    if (owner.key != shown_key) return;  // only the shown history reaches the panel
    if (!panel.exists) return;
    panel.log.push_back("texts " + std::to_string(index) + " " + operation);
    if (!has_row(index)) return;
    ModelRow& row = panel.rows[static_cast<std::size_t>(index)];
    row.index = std::to_string(index + 1);
    row.operation = operation;
}

void HistoryModel::view_delete(const ModelHistory& owner, int index) {
    if (owner.key != shown_key) return;  // only the shown history reaches the panel
    if (!panel.exists) return;
    panel.log.push_back("delete " + std::to_string(index));
    if (has_row(index)) panel.rows.erase(panel.rows.begin() + index);
}

void HistoryModel::view_mark(const ModelHistory& owner, int position) {
    if (owner.key != shown_key) return;  // only the shown history reaches the panel
    shown_mark = position;
    if (!panel.exists) return;
    panel.log.push_back("mark " + std::to_string(position));
    for (ModelRow& row : panel.rows) row.checked = false;
    if (has_row(position)) panel.rows[static_cast<std::size_t>(position)].checked = true;
}

void HistoryModel::view_renumber(const ModelHistory& owner) {
    if (owner.key != shown_key) return;  // only the shown history reaches the panel
    if (!panel.exists) return;
    panel.log.push_back("renumber");
    int j = 0;
    for (ModelRow& row : panel.rows) row.index = std::to_string(++j);
}

}  // namespace kiv::fuzz
