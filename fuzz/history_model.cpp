#include "history_model.h"

#include "fuzz_checks.h"

namespace kiv::fuzz {

namespace {

// The README's texts: a path keeps 259 bytes, an operation name 79; null is
// the empty text.
std::string cut(const std::optional<std::string>& text, std::size_t kept) {
    return text ? text->substr(0, kept) : std::string();
}

// The panel's title: the file name after the last backslash.
std::string file_name(const std::string& path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* press_name(Press press) {
    switch (press) {
    case Press::nothing: return "nothing";
    case Press::undo: return "undo";
    case Press::redo: return "redo";
    case Press::to_latest: return "to latest";
    case Press::to_saved: return "to saved";
    }
    return "?";
}

}  // namespace

// With the undone state gone nothing is left to redo: the newest state is
// current again, and the next press undoes it.
void File::drop_hidden() {
    newest_hidden = false;
    if (press == Press::redo) press = Press::undo;
}

long long HistoryModel::apply(const Op& op, const std::vector<HostCall>& calls, bool allocation_refused) {
    calls_ = &calls;
    next_call_ = 0;
    allocation_refused_ = allocation_refused;
    long long result = run(op);
    if (next_call_ != calls.size())
        fail("the library made " + std::to_string(calls.size()) + " host calls, the model expects " +
             std::to_string(next_call_));
    return result;
}

const File* HistoryModel::file(std::uint32_t id) const {
    if (!started) return nullptr;
    for (const File& f : files)
        if (f.id == id) return &f;
    return nullptr;
}

File* HistoryModel::find(std::uint32_t id) { return const_cast<File*>(file(id)); }

const File* HistoryModel::shown() const {
    if (!started || panel.shown < 0) return nullptr;
    for (const File& f : files)
        if (f.key == panel.shown) return &f;
    return nullptr;
}

std::vector<Row> HistoryModel::rows() const {
    const File* f = shown();
    if (!f) return panel.left;
    std::vector<Row> rows;
    for (int j = 0; j < f->visible(); ++j) {
        const State& state = f->states[static_cast<std::size_t>(j)];
        rows.push_back({std::to_string(j + 1), state.operation, panel.marked == state.serial});
    }
    return rows;
}

// The shown registration goes, and its rows with it: the panel holds none of its own.
void HistoryModel::leave_rows() {
    panel.left.clear();
    panel.shown = -1;
}

std::string HistoryModel::current_document(std::uint32_t id) const {
    const File* f = file(id);
    if (!f || f->current < 0) return std::string();
    return f->states[static_cast<std::size_t>(f->current)].bytes;
}

namespace {

// The state the host shows when its row is gone: the library holds it too.
const State* shown_beyond_rows(const File& f) {
    if (!f.host_shows) return nullptr;
    for (const State& s : f.states)
        if (s.serial == f.host_shows->serial) return nullptr;
    return &*f.host_shows;
}

}  // namespace

std::size_t HistoryModel::states_held() const {
    std::size_t held = 0;
    for (const File& f : files) held += f.states.size() + (shown_beyond_rows(f) ? 1 : 0);
    return held;
}

std::size_t HistoryModel::bytes_held() const {
    std::size_t bytes = 0;
    for (const File& f : files) {
        for (const State& s : f.states) bytes += s.bytes.size();
        if (const State* shown = shown_beyond_rows(f)) bytes += shown->bytes.size();
    }
    return bytes;
}

long long HistoryModel::run(const Op& op) {
    switch (op.kind) {
    case OpKind::init:
        if (changes_refused()) return 0;
        started = true;
        return 1;
    case OpKind::uninit:
        if (changes_refused() || !started) return 0;
        leave_rows();  // kiv_uninit does not touch the panel
        files.clear();
        started = false;
        return 0;
    case OpKind::initfile: initfile(op); return 0;
    case OpKind::uninitfile: uninitfile(op.id); return 0;
    case OpKind::switch_to: switch_to(op.id); return 0;
    case OpKind::push: return push(op);
    case OpKind::deletelast: deletelast(op.id); return 0;
    case OpKind::forward: return forward(op.id);
    case OpKind::backward: return backward(op.id);
    case OpKind::can_forward: {
        const File* f = file(op.id);
        return f && f->current >= 0 && f->current < f->newest_visible();
    }
    case OpKind::can_backward: {
        const File* f = file(op.id);
        return f && f->current > 0;
    }
    case OpKind::retrieve: {
        // Only hands a state over again: allowed inside callbacks.
        File* f = find(op.id);
        if (!f || !f->has_restore || f->current < 0) return 0;
        return restore(*f) ? 1 : 0;
    }
    case OpKind::undo: return undo(op.id);
    case OpKind::undo_state: return undo_state(op.id);
    case OpKind::jump_to_row: return click(op.row);
    case OpKind::delete_rows: delete_rows(op); return 0;
    case OpKind::extract: extract_button(); return 0;
    case OpKind::fail_alloc: return 0;  // seen through allocation_refused
    case OpKind::toggle_panel:
        // A new panel is empty and shows nothing until kiv_switch.
        bool existed = panel.exists;
        panel = PanelModel();
        panel.exists = !existed;
        return 0;
    }
    return 0;
}

// Matches the next callback the library made against the one expected here,
// replays what the host did inside it and gives the host's answer.
int HistoryModel::host_call(File& f, bool is_extract) {
    const State& state = f.states.at(static_cast<std::size_t>(f.current));
    std::string expected = std::string(is_extract ? "an extract" : "a restore") + " of id " +
                           std::to_string(f.id) + " state " + std::to_string(f.current) + " (serial " +
                           std::to_string(state.serial) + ", " + std::to_string(state.bytes.size()) +
                           " bytes, '" + state.operation.substr(0, 20) + "')";
    if (next_call_ >= calls_->size()) fail("the model expects " + expected + " the library did not make");
    const HostCall& call = (*calls_)[next_call_++];
    std::uint32_t fourth = static_cast<std::uint32_t>(state.bytes.size());
    if (call.extract != is_extract || call.id != f.id || call.operation != state.operation ||
        call.bytes != state.bytes || call.fourth != fourth)
        fail("the model expects " + expected + "; the library made " +
             (call.extract ? "an extract" : "a restore") + " of id " + std::to_string(call.id) + " with " +
             std::to_string(call.bytes.size()) + " bytes (" + which_state(call.bytes) + "), '" +
             call.operation.substr(0, 20) + "', fourth argument " + std::to_string(call.fourth));
    if (call.nested) {
        ++depth_;
        int outer_key = callback_key_;
        callback_key_ = f.key;
        long long result = run(call.nested_op);
        callback_key_ = outer_key;
        --depth_;
        if (result != call.nested_result)
            fail("inside a callback, " + fuzz::describe(call.nested_op) + " gave " +
                 std::to_string(call.nested_result) + ", the model expects " + std::to_string(result));
    }
    if (!is_extract && call.verdict) f.host_shows = state;
    return call.verdict;
}

std::string HistoryModel::which_state(const std::string& bytes) const {
    std::string found;
    for (const File& f : files)
        for (const State& s : f.states)
            if (s.bytes == bytes) found += (found.empty() ? "serial " : ", ") + std::to_string(s.serial);
    return found.empty() ? "no state's bytes" : found;
}

void HistoryModel::initfile(const Op& op) {
    if (changes_refused() || !started) return;
    File f;
    f.key = next_key_++;
    f.id = op.id;
    f.path = cut(path_text(op), 259);
    f.has_restore = op.with_restore;
    f.has_extract = op.with_extract;
    files.push_back(f);
    // The range restore goes to the registration the id names, which then
    // restores even if it was registered without a RestoreProc.
    if (op.with_range) find(op.id)->has_restore = true;
}

void HistoryModel::uninitfile(std::uint32_t id) {
    if (changes_refused() || !started) return;
    for (std::size_t i = files.size(); i-- > 0;) {
        if (files[i].id != id) continue;
        if (files[i].key == panel.shown) leave_rows();
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
        if (files.empty()) panel.left.clear();  // with no file left the panel is emptied
        return;
    }
}

void HistoryModel::switch_to(std::uint32_t id) {
    displayed_id = id;
    const File* f = id == 0 ? nullptr : file(id);  // kiv_switch(0) shows no file
    // From inside a callback: the rest of the operation leaves another
    // file's rows alone, but the rows of its own file were filled in the
    // middle of it, and need not show its result.
    panel.known = depth_ == 0 || !f || f->key != callback_key_;
    panel.shown = -1;
    panel.left.clear();
    panel.marked.reset();
    if (!f) return;  // emptied, and the title stays
    panel.shown = f->key;
    panel.title = file_name(f->path);
    if (f->current >= 0) panel.marked = f->states[static_cast<std::size_t>(f->current)].serial;
}

long long HistoryModel::push(const Op& op) {
    if (op.call == PushCall::edit) return push_edit(op);
    if (changes_refused() || !started) return 0;
    // kiv_push takes a heap block of some bytes; kiv_push_bytes any bytes.
    if (op.call == PushCall::block && (op.block != BlockKind::heap || op.bytes.empty())) return 0;
    File* f = find(op.id);
    if (!f) return 0;
    drop_redo_tail(*f);
    // A failed allocation leaves the redo tail gone and nothing recorded,
    // and the library no longer knows what the host shows.
    if (allocation_refused_) {
        f->host_shows.reset();
        return 0;
    }
    f->states.push_back({op.serial, cut(operation_text(op), 79), op.bytes});
    f->host_shows = f->states.back();
    f->current = static_cast<int>(f->states.size()) - 1;
    f->press = Press::undo;
    mark(*f, f->current);
    return 1;
}

// A range outside the shown document, or no document shown, changes
// nothing; otherwise kiv_push_edit records as kiv_push does.
long long HistoryModel::push_edit(const Op& op) {
    if (changes_refused() || !started) return 0;
    File* f = find(op.id);
    if (!f || !f->host_shows) return 0;
    const std::string shown_bytes = f->host_shows->bytes;
    if (op.pos > shown_bytes.size() || op.removed > shown_bytes.size() - op.pos) return 0;
    std::string bytes = shown_bytes;
    bytes.replace(op.pos, op.removed, op.inserted);
    drop_redo_tail(*f);
    if (allocation_refused_) {
        f->host_shows.reset();
        return 0;
    }
    f->states.push_back({op.serial, cut(operation_text(op), 79), bytes});
    f->host_shows = f->states.back();
    f->current = static_cast<int>(f->states.size()) - 1;
    f->press = Press::undo;
    mark(*f, f->current);
    return 1;
}

std::optional<std::string> HistoryModel::shown_document(std::uint32_t id) const {
    const File* f = file(id);
    if (!f || !f->host_shows) return std::nullopt;
    return f->host_shows->bytes;
}

void HistoryModel::drop_redo_tail(File& f) {
    while (static_cast<int>(f.states.size()) > f.current + 1) remove_state(f, static_cast<int>(f.states.size()) - 1);
}

void HistoryModel::remove_state(File& f, int index) {
    const State& gone = f.states[static_cast<std::size_t>(index)];
    if (panel.marked == gone.serial) panel.marked.reset();
    if (f.newest_hidden && index == static_cast<int>(f.states.size()) - 1) f.drop_hidden();
    f.states.erase(f.states.begin() + index);
}

void HistoryModel::mark(const File& f, int index) {
    if (&f != shown()) return;
    panel.marked.reset();
    if (index >= 0 && index < static_cast<int>(f.states.size()))
        panel.marked = f.states[static_cast<std::size_t>(index)].serial;
}

void HistoryModel::deletelast(std::uint32_t id) {
    if (changes_refused()) return;
    File* f = find(id);
    if (!f || f->states.size() < 2) return;
    int newest = static_cast<int>(f->states.size()) - 1;
    if (f->current_is_newest()) {
        --f->current;
        remove_state(*f, newest);
        if (f->has_restore) restore(*f);
    } else {
        remove_state(*f, newest);
    }
    mark(*f, f->current);
}

long long HistoryModel::forward(std::uint32_t id) {
    if (changes_refused()) return 0;
    File* f = find(id);
    if (!f || f->current < 0 || f->current >= f->newest_visible()) return 0;
    // The step is made before the host is asked; a refusal leaves the press
    // and the mark as they were.
    ++f->current;
    if (!f->has_restore || !restore(*f)) return 0;
    f->press = Press::to_latest;
    mark(*f, f->current);
    return 1;
}

long long HistoryModel::backward(std::uint32_t id) {
    if (changes_refused()) return 0;
    File* f = find(id);
    if (!f || f->current <= 0) return 0;
    --f->current;
    if (!f->has_restore) return 0;
    restore(*f);  // stepping back stands whatever the host answers
    f->press = Press::to_latest;
    mark(*f, f->current);
    return 1;
}

// The undo-state table, row by row. The README: kiv_undo sets its final mode
// after the callback; in the undo and the redo both what the next press does
// and whether the newest state is hidden change only once the host has
// applied the state. The jumps set both before.
long long HistoryModel::undo(std::uint32_t id) {
    if (changes_refused()) return 0;
    File* f = find(id);
    if (!f || !f->has_restore) return 0;
    switch (f->press) {
    case Press::nothing: return 0;
    case Press::undo:
        if (f->current <= 0) return 0;
        --f->current;
        restore(*f);
        f->newest_hidden = true;
        mark(*f, f->current);
        f->press = Press::redo;
        return 1;
    case Press::redo:
        if (!f->newest_hidden) return 0;
        f->current = static_cast<int>(f->states.size()) - 1;
        mark(*f, f->current);
        restore(*f);
        f->newest_hidden = false;
        f->press = Press::undo;
        return 1;
    case Press::to_latest:
        if (f->newest_visible() < 0) return 0;
        f->saved = f->current;
        f->current = f->newest_visible();
        f->press = Press::to_saved;
        return end_jump(*f);
    case Press::to_saved:
        // Deletions since the jump may have left the saved index naming no
        // visible state: then the press stays and the current state is applied.
        if (f->saved >= 0 && f->saved <= f->newest_visible()) {
            f->current = f->saved;
            f->press = Press::to_latest;
        }
        return end_jump(*f);
    }
    return 0;
}

long long HistoryModel::end_jump(File& f) {
    // Was on the newest state and stays there: nothing to apply.
    if (f.current_is_newest() && f.saved == f.current) return 1;
    mark(f, f.current);
    return restore(f) ? 1 : 0;
}

long long HistoryModel::undo_state(std::uint32_t id) const {
    const File* f = file(id);
    if (!f || f->states.size() < 2) return 0;  // UNDO_STATE_NONE
    switch (f->press) {
    case Press::nothing: return 0;
    case Press::redo: return 1;       // UNDO_STATE_REDO
    case Press::undo: return 2;       // UNDO_STATE_UNDO
    case Press::to_latest: return 3;  // UNDO_STATE_TO_LATEST
    case Press::to_saved: return 4;   // UNDO_STATE_TO_SAVED
    }
    return 0;
}

// A click on a row's check box. Rows the shown file has no visible state for
// are not its own: nothing happens.
long long HistoryModel::click(int row) {
    if (changes_refused()) return 1;
    File* f = shown_file();
    if (!f || row < 0 || row > f->newest_visible()) return 1;
    f->press = Press::to_latest;
    mark(*f, row);
    if (row == f->current) return 1;
    f->current = row;
    if (f->has_restore && !restore(*f)) return 0;
    return 1;
}

// The delete button: selected rows from the last up, never row 0 and never
// the hidden state. One restore when the current state went.
void HistoryModel::delete_rows(const Op& op) {
    if (changes_refused()) return;
    File* f = shown_file();
    if (!f) return;
    bool deleted_current = false;
    for (int r = op.rows - 1; r >= 1; --r) {
        if (!row_selected(op.selection, r) || r > f->newest_visible()) continue;
        remove_state(*f, r);
        if (r <= f->current) {
            if (r == f->current) deleted_current = true;
            --f->current;
        }
    }
    if (deleted_current && f->has_restore) restore(*f);
    mark(*f, f->current);
}

void HistoryModel::extract_button() {
    if (changes_refused()) return;
    File* f = shown_file();
    if (!f || !f->has_extract || f->current < 0) return;
    host_call(*f, true);
}

std::string HistoryModel::describe() const {
    std::string text = std::string("model: ") + (started ? "started" : "stopped") + ", displayed_id " +
                       std::to_string(displayed_id) + "\n";
    for (const File& f : files) {
        text += "  key " + std::to_string(f.key) + " id " + std::to_string(f.id) + " current " + std::to_string(f.current) + " press " +
                press_name(f.press) + " saved " + std::to_string(f.saved) + (f.newest_hidden ? " hidden" : "") +
                (f.has_restore ? " restore" : "") + (f.has_extract ? " extract" : "") + " states:";
        for (const State& s : f.states)
            text += " " + std::to_string(s.serial) + "/" + std::to_string(s.bytes.size());
        text += "\n";
    }
    text += std::string("  panel ") + (panel.exists ? "exists" : "destroyed") + (panel.known ? "" : ", unchecked") +
            ", shows key " + std::to_string(panel.shown) + ", title '" + panel.title + "', marked " +
            (panel.marked ? std::to_string(*panel.marked) : std::string("none")) + ", rows:";
    for (const Row& row : rows()) text += std::string(" [") + (row.checked ? "*" : "") + row.index + " " + row.operation.substr(0, 12) + "]";
    text += "\n";
    return text;
}

}  // namespace kiv::fuzz
