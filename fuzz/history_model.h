// An independent re-implementation of the histories, the panel they are
// shown in and the order of view operations and host callbacks, written from
// the documented algorithms. The fuzzer runs every Op on the engine and here
// and compares the two after each one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "fuzz_ops.h"

namespace kiv::fuzz {

struct ModelSnapshot {
    std::uint32_t serial = 0;
    std::uint32_t size = 0;
    std::string operation;
};

struct ModelHistory {
    int key = 0;  // identity of the record, unlike id
    std::uint32_t id = 0;
    int position = -1;
    std::string path;
    std::vector<ModelSnapshot> snapshots;
    std::uint32_t mode = 0;
    int saved_position = -1;
    bool has_restore = false;
    bool has_extract = false;

    int count() const { return static_cast<int>(snapshots.size()); }
    bool hidden() const { return (mode & 0xFFFF) == 4; }
    int newest_visible() const { return count() - (hidden() ? 2 : 1); }
};

struct ModelRow {
    std::string index;
    std::string operation;
    bool checked = false;
};

struct ModelPanel {
    bool exists = true;
    std::string title;
    std::vector<ModelRow> rows;
    std::vector<std::string> log;  // in the fake panel's words
};

class HistoryModel {
public:
    bool started = true;
    std::vector<ModelHistory> histories;
    std::uint32_t displayed_id = 0;
    int fail_next = 0;
    ModelPanel panel;

    // The record the last kiv_switch filled the panel from (-1: none), and
    // whether only it has changed the panel since: then the panel must show
    // exactly that history.
    int shown_key = -1;
    bool panel_faithful = true;
    int shown_mark = -1;  // the last mark made for that record

    // Runs a top-level op; calls are the host callbacks the engine made for it.
    long long apply(const Op& op, const std::vector<HostCall>& calls);

private:
    enum class Toggle { done, refused, next_record };

    long long run(const Op& op);
    ModelHistory* find(std::uint32_t id);
    int host_call(const ModelHistory& history, int index, bool extract);

    void initfile(const Op& op);
    void uninitfile(std::uint32_t id);
    void switch_to(std::uint32_t id);
    long long push(const Op& op);
    void deletelast(std::uint32_t id);
    long long forward(std::uint32_t id);
    long long backward(std::uint32_t id);
    long long can_forward(std::uint32_t id);
    long long can_backward(std::uint32_t id);
    long long retrieve(std::uint32_t id);
    long long undo(std::uint32_t id);
    long long undo_state(std::uint32_t id);
    Toggle toggle(ModelHistory& history);
    Toggle undo_newest(ModelHistory& history);
    Toggle redo_newest(ModelHistory& history);
    Toggle jump_to_latest(ModelHistory& history);
    Toggle return_to_saved(ModelHistory& history);
    Toggle end_jump(ModelHistory& history);
    long long jump_to_row(int row);
    void delete_rows(const Op& op);
    void extract();
    void toggle_panel();
    ModelHistory* shown();

    void forget_hidden(ModelHistory& history);
    void set_step_mode(ModelHistory& history);

    // The view operations, each on behalf of the history it is called for.
    void view_clear();
    void view_title(const std::string& path);
    void view_insert_empty(const ModelHistory& owner, int index);
    void view_write(const ModelHistory& owner, int index, const std::string& operation);
    void view_delete(const ModelHistory& owner, int index);
    void view_mark(const ModelHistory& owner, int position);
    void view_renumber(const ModelHistory& owner);
    bool has_row(int index) const;

    int depth_ = 0;  // host callbacks running: changes are refused
    int next_key_ = 0;
    const std::vector<HostCall>* calls_ = nullptr;
    std::size_t next_call_ = 0;
};

}  // namespace kiv::fuzz
