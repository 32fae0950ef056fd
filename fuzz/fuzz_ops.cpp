/*
 * Turns bytes of fuzz input into Ops and derives from an Op the texts, row choices and trace line
 * that go with it. decode_op picks a kind from a weighted table, then reads that kind's own
 * parameter bytes; a push also asks the caller's callbacks which document to edit and which one
 * the host shows. The text functions work from the Op's fields alone, so the library side and the
 * model get the same strings. Between decodes the code keeps nothing but the caller's next_serial.
 */
#include "fuzz_ops.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>

namespace kiv::fuzz {

namespace {

// Weighted: recording, stepping and the toggle are where the states are.
constexpr OpKind kind_table[] = {
    OpKind::push,        OpKind::push,         OpKind::push,       OpKind::push,
    OpKind::push,        OpKind::push,         OpKind::undo,       OpKind::undo,
    OpKind::undo,        OpKind::undo,         OpKind::backward,   OpKind::backward,
    OpKind::backward,    OpKind::forward,      OpKind::forward,    OpKind::forward,
    OpKind::deletelast,  OpKind::deletelast,   OpKind::initfile,   OpKind::initfile,
    OpKind::switch_to,   OpKind::switch_to,    OpKind::jump_to_row, OpKind::jump_to_row,
    OpKind::delete_rows, OpKind::delete_rows,  OpKind::uninitfile, OpKind::retrieve,
    OpKind::can_forward, OpKind::can_backward, OpKind::undo_state, OpKind::extract,
    OpKind::fail_alloc,  OpKind::init,         OpKind::uninit,     OpKind::toggle_panel,
};

// Duplicates come from registering an id twice; 7 is mostly unregistered.
constexpr std::uint32_t id_table[] = {1, 1, 1, 2, 2, 3, 0, 7};

// The table's eight entries divide 256 evenly, so id 1 comes from three bytes in eight.
std::uint32_t decode_id(std::uint8_t byte) { return id_table[byte % std::size(id_table)]; }

// Gives -1 to 12 apart from the two extremes: 14 becomes -1 and 253 becomes 0. The rows just
// outside a short list are thus as common as those in it.
int decode_row(std::uint8_t byte) {
    if (byte == 255) return INT_MIN;
    if (byte == 254) return INT_MAX;
    return byte % 14 - 1;
}

// Twelve of the sixteen values mean a heap block. The modulo also drops bit 4 of the argument,
// which is the top bit of the push's shape byte.
BlockKind decode_block(std::uint8_t byte) {
    switch (byte % 16) {
    case 0: return BlockKind::null;
    case 1: return BlockKind::foreign;
    case 2: return BlockKind::empty;
    case 3: return BlockKind::interior;
    default: return BlockKind::heap;
    }
}

// Keystrokes weigh most, as in an editor.
constexpr Edit edit_table[] = {
    Edit::unrelated,  Edit::unrelated,   Edit::unchanged,      Edit::insert_byte,
    Edit::insert_byte, Edit::insert_byte, Edit::overwrite_byte, Edit::delete_byte,
    Edit::paste,      Edit::cut,         Edit::type_at_end,    Edit::backspace,
};

std::string repeated(char first, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(first + i % 26);
    return text;
}

// The edit a host reports for going from shown to bytes: what lies between
// their common ends. One push in seven reports a range past the end.
void edit_range(Op& op, const std::optional<std::string>& shown) {
    // Without a shown document the range is 0, 0 with the whole text inserted. On every seventh
    // serial, 0 included, pos is one past the end: a shown document of 5 bytes gives pos 6, and
    // removed keeps its default 0.
    if (!shown || op.serial % 7 == 0) {
        op.pos = shown ? static_cast<std::uint32_t>(shown->size()) + 1 : 0;
        op.inserted = op.bytes;
        return;
    }
    std::size_t shorter = std::min(shown->size(), op.bytes.size());
    std::size_t prefix = 0;
    while (prefix < shorter && (*shown)[prefix] == op.bytes[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The suffix may not reach into the prefix. From "aaa" to "aa" the prefix takes 2 and leaves
    // the suffix 0, so pos is 2 and removed 1; without the bound the suffix would also count 2,
    // and 3 - 2 - 2 would wrap around.
    while (suffix < shorter - prefix && (*shown)[shown->size() - 1 - suffix] == op.bytes[op.bytes.size() - 1 - suffix])
        ++suffix;
    op.pos = static_cast<std::uint32_t>(prefix);
    op.removed = static_cast<std::uint32_t>(shown->size() - prefix - suffix);
    op.inserted = op.bytes.substr(prefix, op.bytes.size() - prefix - suffix);
}

}  // namespace

// The host runs a nested Op only if this holds, so a callback neither arms an allocation failure
// nor swaps the panel.
bool is_library_call(OpKind kind) {
    return kind != OpKind::fail_alloc && kind != OpKind::toggle_panel;
}

Op decode_op(ByteSource& in, std::uint32_t& next_serial, const CurrentDocument& current,
             const ShownDocument& shown) {
    Op op;
    // The order and length of the table are part of the input format: changing either makes saved
    // inputs decode into other calls.
    op.kind = kind_table[in.next() % std::size(kind_table)];
    switch (op.kind) {
    case OpKind::init:
    case OpKind::uninit:
    case OpKind::extract:
    case OpKind::toggle_panel: break;
    case OpKind::initfile: {
        op.id = decode_id(in.next());
        std::uint8_t flags = in.next();
        op.with_restore = (flags & 3) != 0;
        op.with_extract = (flags & 4) != 0;
        // The value 2 also sets with_restore above, so a range restore is decoded only together
        // with a plain one.
        op.with_range = (flags & 3) == 2;
        op.path_variant = (flags >> 3) % 7;
        break;
    }
    case OpKind::push: {
        op.id = decode_id(in.next());
        std::uint8_t shape = in.next();
        // Bits 0 to 2 are the name, 3 to 6 the block and 7 the call. 0xA6 gives name 6 and block
        // value 4, a heap block with the first edit of the table.
        op.name_variant = shape % 8;
        op.block = decode_block(shape >> 3);
        // Taken before the block is looked at, so a push that carries no document uses up a number
        // too.
        op.serial = next_serial++;
        // The top bit, which the block field leaves, picks the newer calls.
        if (shape & 0x80) op.call = op.serial % 2 ? PushCall::edit : PushCall::bytes;
        if (op.block != BlockKind::heap) {
            // bytes is still empty here, so the range normally removes the whole shown document.
            if (op.call == PushCall::edit) edit_range(op, shown ? shown(op.id) : std::nullopt);
            break;
        }
        // The block field's heap values (4 to 15) pick the edit too, so that
        // inputs decode into the calls they did before pushes were edits.
        op.edit = edit_table[((shape >> 3) % 16 - 4) % std::size(edit_table)];
        op.edit_parameter = in.next();
        // The new text starts from the current snapshot, while the range below is measured against
        // what the host shows; the two can differ after a refused restore. bytes must be filled
        // before edit_range reads it.
        op.bytes = edit_document(current(op.id), op.edit, op.edit_parameter, op.serial);
        if (op.call == PushCall::edit) edit_range(op, shown ? shown(op.id) : std::nullopt);
        break;
    }
    case OpKind::jump_to_row: op.row = decode_row(in.next()); break;
    case OpKind::delete_rows: {
        std::uint8_t shape = in.next();
        op.rows_from_panel = (shape & 3) != 0;
        // Used only when the low two bits are 0: 0x28 gives 10 rows. Otherwise the count is taken
        // from the panel when the Op runs.
        op.rows = shape >> 2 & 0x1F;
        op.selection = in.next();
        op.selection |= static_cast<std::uint32_t>(in.next()) << 8;
        break;
    }
    case OpKind::fail_alloc: {
        std::uint8_t byte = in.next();
        // 0 disarms a failure armed earlier. 13 gives failures 1 after 3 allocations that succeed.
        op.failures = byte % 4;
        op.failures_after = byte >> 2 & 3;
        break;
    }
    default: op.id = decode_id(in.next()); break;
    }
    return op;
}

std::optional<std::string> path_text(const Op& op) {
    std::string id = std::to_string(op.id);
    switch (op.path_variant) {
    case 0: return std::nullopt;
    case 1: return std::string();
    case 2: return "C:\\docs\\file" + id + ".txt";
    case 3: return "plain" + id;
    case 4: return "C:/forward/slashes" + id + ".txt";
    case 5: return "C:\\ends\\in\\";
    // 304 bytes against the 259 the model keeps, so the cut falls inside the file name and leaves
    // 105 of its letters.
    default: return "C:\\" + repeated('a', 150) + "\\" + repeated('A', 150);  // cut to fit
    }
}

std::optional<std::string> operation_text(const Op& op) {
    std::string serial = std::to_string(op.serial);
    switch (op.name_variant) {
    case 0: return std::nullopt;
    case 1: return std::string();
    // 79 and 80 letters lie on either side of the 79 bytes the model keeps. In the next longer
    // name the serial falls behind the cut, so those pushes all show the same text.
    case 2: return repeated('a', 79);
    case 3: return repeated('b', 80);
    case 4: return repeated('c', 200) + serial;
    case 5: return "Type \\ \"" + serial + "\"; x";
    default: return "edit " + serial;
    }
}

bool row_selected(std::uint32_t selection, int row) {
    // Rows 16 apart share a bit, so row 17 goes with row 1. The sign test comes first because a
    // negative row would give a negative shift count.
    return row >= 0 && (selection >> (row % 16) & 1) != 0;
}

std::string describe(const Op& op) {
    std::string id = " id=" + std::to_string(op.id);
    switch (op.kind) {
    case OpKind::init: return "init";
    case OpKind::uninit: return "uninit";
    case OpKind::initfile:
        return "initfile" + id + " path=" + std::to_string(op.path_variant) +
               (op.with_restore ? " restore" : "") + (op.with_range ? " range" : "") +
               (op.with_extract ? " extract" : "");
    case OpKind::uninitfile: return "uninitfile" + id;
    case OpKind::switch_to: return "switch" + id;
    case OpKind::push: {
        // Both arrays are indexed by the enum's value and must keep the order of BlockKind and
        // PushCall.
        static const char* const blocks[] = {"null", "foreign", "empty", "interior", "heap"};
        static const char* const calls[] = {"push", "push_bytes", "push_edit"};
        std::string text = calls[static_cast<int>(op.call)] + id + " name=" + std::to_string(op.name_variant) +
                           " block=" + blocks[static_cast<int>(op.block)];
        if (op.call == PushCall::edit)
            text += " at=" + std::to_string(op.pos) + " removed=" + std::to_string(op.removed) +
                    " inserted=" + std::to_string(op.inserted.size());
        if (op.block == BlockKind::heap)
            text += std::string(" ") + edit_name(op.edit) + "/" + std::to_string(op.edit_parameter) +
                    " size=" + std::to_string(op.bytes.size());
        return text + " serial=" + std::to_string(op.serial);
    }
    case OpKind::deletelast: return "deletelast" + id;
    case OpKind::forward: return "forward" + id;
    case OpKind::backward: return "backward" + id;
    case OpKind::can_forward: return "can_forward" + id;
    case OpKind::can_backward: return "can_backward" + id;
    case OpKind::retrieve: return "retrieve" + id;
    case OpKind::undo: return "undo" + id;
    case OpKind::undo_state: return "undo_state" + id;
    case OpKind::jump_to_row: return "jump_to_row " + std::to_string(op.row);
    case OpKind::delete_rows: {
        char selection[8];
        // The mask keeps the text to four digits, which fit the buffer, and loses nothing since
        // decoding fills only 16 bits.
        std::snprintf(selection, sizeof selection, "%04x", op.selection & 0xFFFF);
        return "delete_rows rows=" + std::to_string(op.rows) + (op.rows_from_panel ? "(panel)" : "") +
               " selection=" + selection;
    }
    case OpKind::extract: return "extract";
    case OpKind::fail_alloc:
        return op.failures ? "fail_alloc after " + std::to_string(op.failures_after) : "fail_alloc none";
    case OpKind::toggle_panel: return "toggle_panel";
    }
    return "?";
}

}  // namespace kiv::fuzz
