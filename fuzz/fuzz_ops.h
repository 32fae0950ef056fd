// The calls a fuzz input decodes into, and the texts and blocks they carry.
// The engine side (fuzz_host) and the model (history_model) both read an Op,
// so everything an Op stands for is fixed at decoding.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "byte_stream.h"
#include "documents.h"

namespace kiv::fuzz {

enum class OpKind {
    init,           // kiv_init
    uninit,         // kiv_uninit
    initfile,
    uninitfile,
    switch_to,
    push,
    deletelast,
    forward,
    backward,
    can_forward,
    can_backward,
    retrieve,
    undo,
    undo_state,
    jump_to_row,    // the panel's check-box click
    delete_rows,    // the panel's delete button
    extract,        // the panel's Extract button
    fail_alloc,     // not a call: heap allocations of the next kiv_push fail
    toggle_panel,   // not a call: the panel is destroyed, or a new one created
};

// foreign: not from the shared heap; interior: points inside a heap block.
enum class BlockKind { null, foreign, empty, interior, heap };

// How a push hands its document over: a heap block to kiv_push, the bytes
// to kiv_push_bytes (no block: none, 0 bytes), or the range that turns the
// shown document into them to kiv_push_edit.
enum class PushCall { block, bytes, edit };

struct Op {
    OpKind kind = OpKind::undo_state;
    std::uint32_t id = 0;
    // initfile
    int path_variant = 0;
    bool with_restore = false;
    bool with_extract = false;
    bool with_range = false;  // restores as ranges (kiv_set_restore_range) after registering
    // push
    int name_variant = 0;
    BlockKind block = BlockKind::null;
    Edit edit = Edit::unrelated;  // of a heap block
    std::uint8_t edit_parameter = 0;
    std::string bytes;            // of a heap block: its whole content
    std::uint32_t serial = 0;     // unique per push
    PushCall call = PushCall::block;
    // edit: what it replaces in the shown document; past its end when the
    // call should be refused (or when nothing is shown)
    std::uint32_t pos = 0;
    std::uint32_t removed = 0;
    std::string inserted;
    // jump_to_row
    int row = 0;
    // delete_rows: rows as the list view would count them (resolved when run)
    bool rows_from_panel = true;
    int rows = 0;
    std::uint32_t selection = 0;  // bit r (mod 16) selects row r
    // fail_alloc: whether an allocation of the next push fails (0: none),
    // after how many succeeded
    int failures = 0;
    int failures_after = 0;
};

// Calls and panel commands, as opposed to actions of the test host.
bool is_library_call(OpKind kind);

// The document a push edits: the current snapshot of the file with that id,
// as the host holds it (empty when there is none).
using CurrentDocument = std::function<std::string(std::uint32_t id)>;
// The document the host shows for id: the last it pushed or accepted from a
// restore; nullopt when none.
using ShownDocument = std::function<std::optional<std::string>(std::uint32_t id)>;

// next_serial numbers the pushes.
Op decode_op(ByteSource& in, std::uint32_t& next_serial, const CurrentDocument& current,
             const ShownDocument& shown = nullptr);

std::optional<std::string> path_text(const Op& op);       // nullopt: a null path
std::optional<std::string> operation_text(const Op& op);  // nullopt: a null name
bool row_selected(std::uint32_t selection, int row);

std::string describe(const Op& op);

}  // namespace kiv::fuzz
