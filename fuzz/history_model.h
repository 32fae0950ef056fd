// What a host may expect of the library, written from the README (the
// undo-state table, who owns what, the calls refused inside callbacks, the
// rule for a repeated id and what the panel shows) and from what a host
// observes: the results of the exports, the callbacks with the bytes they
// hand over, and the rows of the panel. It knows nothing of the engine's
// records or its mode word.
//
// A file's history is a list of states, of which the newest may be hidden
// (undone), a current index into it, and the one question the undo button
// asks: what does the next press do?
//
// Repeated ids: the oldest registration of an id is the one every call acts
// on; newer ones are shadows that nothing reaches, and kiv_uninitfile
// removes the newest first.
//
// The panel shows the registration kiv_switch filled it with: one row per
// visible state, numbered from 1, the row of the last state marked ticked.
// Work on any other file leaves it alone, and its commands act on that
// registration only. Once that file is removed (or the library stopped) its
// rows stay as they were and no longer act; a new panel shows nothing. A
// kiv_switch from inside a callback to the callback's own file fills the
// panel in the middle of that file's operation: the model does not check the
// panel then until the next kiv_switch.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "fuzz_ops.h"

namespace kiv::fuzz {

struct State {
    std::uint32_t serial = 0;  // of the push that recorded it
    std::string operation;
    std::string bytes;
};

// What the next kiv_undo does, as kiv_undo_state reports it (with fewer than
// two states it reports nothing to do, whatever the press would be).
enum class Press {
    nothing,    // nothing recorded yet
    undo,       // after a push or a redo: hide the newest state, step back
    redo,       // after an undo: bring the hidden state back
    to_latest,  // after a step, a click or a return: jump to the newest visible
    to_saved,   // after that jump: return to where it started
};

struct File {
    int key = 0;  // tells registrations apart, unlike id
    std::uint32_t id = 0;
    std::string path;
    bool has_restore = false;
    bool has_extract = false;

    std::vector<State> states;  // oldest first
    bool newest_hidden = false;
    int current = -1;  // -1 while there is no state
    Press press = Press::nothing;
    int saved = -1;  // where the jump to the latest started; an index, kept as deletions shift
    // The state the host last showed for kiv: pushed, or restored and
    // accepted. The library keeps its bytes after its row is deleted.
    std::optional<State> host_shows;

    int visible() const { return static_cast<int>(states.size()) - (newest_hidden ? 1 : 0); }
    int newest_visible() const { return visible() - 1; }
    bool current_is_newest() const { return !newest_hidden && current == static_cast<int>(states.size()) - 1; }
    void drop_hidden();
};

struct Row {
    std::string index;
    std::string operation;
    bool checked = false;
};

struct PanelModel {
    bool exists = true;
    bool known = true;  // false: not checked until the next kiv_switch
    std::string title;
    int shown = -1;  // key of the registration it shows, -1 for none
    std::optional<std::uint32_t> marked;  // serial of the state whose row is ticked
    std::vector<Row> left;  // the rows it keeps while it shows no registration
};

class HistoryModel {
public:
    bool started = true;
    std::vector<File> files;  // in the order of registration
    std::uint32_t displayed_id = 0;
    PanelModel panel;
    // Runs a top-level op and gives the result the library should have
    // given. calls are the host callbacks the library made for it;
    // allocation_refused tells whether the heap refused the library an
    // allocation during it that failed the push (how many a push needs is
    // the storage's business; a refusal while it frees what the push
    // replaced may leave the push recorded, see fuzz_host.cpp).
    long long apply(const Op& op, const std::vector<HostCall>& calls, bool allocation_refused);

    // The file the id stands for (its oldest registration), null when none.
    const File* file(std::uint32_t id) const;
    // The registration the panel shows and its commands act on, null when none.
    const File* shown() const;
    // The rows the panel should have.
    std::vector<Row> rows() const;
    // The document the host holds for id: its current state.
    std::string current_document(std::uint32_t id) const;
    // What kiv_push_edit edits for id; nullopt when nothing is shown.
    std::optional<std::string> shown_document(std::uint32_t id) const;

    std::size_t states_held() const;
    std::size_t bytes_held() const;

    std::string describe() const;

private:
    long long run(const Op& op);
    File* find(std::uint32_t id);
    File* shown_file() { return const_cast<File*>(shown()); }
    void leave_rows();
    bool changes_refused() const { return depth_ > 0; }
    int host_call(File& file, bool is_extract);
    int restore(File& file) { return host_call(file, false); }
    std::string which_state(const std::string& bytes) const;

    void initfile(const Op& op);
    void uninitfile(std::uint32_t id);
    void switch_to(std::uint32_t id);
    long long push(const Op& op);
    long long push_edit(const Op& op);
    void deletelast(std::uint32_t id);
    long long forward(std::uint32_t id);
    long long backward(std::uint32_t id);
    long long undo(std::uint32_t id);
    long long undo_state(std::uint32_t id) const;
    long long end_jump(File& file);
    long long click(int row);
    void delete_rows(const Op& op);
    void extract_button();

    void drop_redo_tail(File& file);
    void remove_state(File& file, int index);
    void mark(const File& file, int index);

    int next_key_ = 0;
    int callback_key_ = -1;  // the file whose callback is running
    int depth_ = 0;  // host callbacks running: changes are refused
    bool allocation_refused_ = false;
    const std::vector<HostCall>* calls_ = nullptr;
    std::size_t next_call_ = 0;
};

}  // namespace kiv::fuzz
