#include "fuzz_host.h"

#include <cstdio>
#include <cstring>

#include "boundary.h"
#include "fake_heap.h"
#include "fake_panel.h"
#include "fuzz_checks.h"
#include "history.h"
#include "kiv.h"
#include "library.h"
#include "panel_actions.h"

namespace kiv::fuzz {

namespace {

// Not from the shared heap, so it has no size there.
unsigned char foreign_block[64];

struct Located {
    const FileHistory* history = nullptr;
    int index = -1;
};

// The live snapshot of a history of id whose copy starts at data.
Located locate_copy(std::uint32_t id, const void* data) {
    if (library().started)
        for (const FileHistory& history : library().history_list) {
            if (history.id != id) continue;
            for (int i = 0; i < history.count(); ++i)
                if (history.snapshots[static_cast<std::size_t>(i)].data.get() == data)
                    return {&history, i};
        }
    return {};
}

void expect_pattern(const void* data, std::uint32_t size, std::uint32_t serial) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::uint32_t i = 0; i < size; ++i)
        if (bytes[i] != block_byte(serial, i)) fail("a snapshot's bytes differ from the pushed block");
}

// What both callbacks check: data is the current snapshot of a history of
// the file, intact, and not one that no step may reach.
std::uint32_t expect_current_snapshot(const void* data, const Located& where) {
    expect(inside_callback(), "a host callback runs outside a callback scope");
    expect(where.history != nullptr, "a callback was handed a block that is no live snapshot of its file");
    const FileHistory& history = *where.history;
    expect(where.index == history.position, "a callback was handed a snapshot other than the current one");
    // The redo brings the hidden snapshot back before it sets the mode.
    bool redo = history.mode == MODE_UNDONE && where.index == history.count() - 1;
    expect(where.index <= history.newest_visible() || redo, "a callback was handed the hidden snapshot");
    auto serial = host().copy_serials.find(data);
    expect(serial != host().copy_serials.end(), "a callback was handed a block that was never pushed");
    const Snapshot& snapshot = history.snapshots[static_cast<std::size_t>(where.index)];
    expect_pattern(data, snapshot.size, serial->second);
    return serial->second;
}

// Logs the call, answers it from the back of the input and, when the answer
// says so, calls into the library once from inside.
int answer(HostCall call) {
    Host& h = host();
    test::fake_panel().log.push_back((call.extract ? "extract " : "restore ") +
                                     std::to_string(call.id) + " " + call.operation);
    std::uint8_t byte = h.input->take_back();
    call.verdict = (byte & 3) == 3 ? 0 : 1;  // mostly applied
    std::size_t index = h.calls.size();
    h.calls.push_back(call);
    ++h.depth;
    if (h.depth == 1 && (byte & 0x1C) == 0x1C) {
        ByteSource in{*h.input, true};
        Op nested = decode_op(in, h.next_serial);
        if (is_library_call(nested.kind)) {
            long long result = run_on_engine(nested);
            if (tracing())
                std::fprintf(stderr, "    inside %s: %s -> %lld\n", call.extract ? "extract" : "restore",
                             describe(nested).c_str(), result);
            HostCall& made = h.calls[index];
            made.nested = true;
            made.nested_op = nested;
            made.nested_result = result;
        }
    }
    --h.depth;
    return h.calls[index].verdict;
}

int KIV_CALL host_restore(unsigned int id, const char* operation, const void* data, unsigned int size) {
    Located where = locate_copy(id, data);
    HostCall call;
    call.serial = expect_current_snapshot(data, where);
    const Snapshot& snapshot = where.history->snapshots[static_cast<std::size_t>(where.index)];
    expect(size == snapshot.size, "restore was handed a size other than the snapshot's");
    expect(std::strcmp(operation, snapshot.operation) == 0, "restore was handed another operation text");
    call.id = id;
    call.operation = operation;
    call.size = size;
    return answer(call);
}

int KIV_CALL host_extract(unsigned int id, const char* operation, const void* data, int zero) {
    Located where = locate_copy(id, data);
    HostCall call;
    call.serial = expect_current_snapshot(data, where);
    expect(zero == 0, "extract was handed a nonzero fourth argument");
    expect(where.history == library().shown, "extract was handed another file's snapshot");
    const Snapshot& snapshot = where.history->snapshots[static_cast<std::size_t>(where.index)];
    expect(std::strcmp(operation, snapshot.operation) == 0, "extract was handed another operation text");
    call.extract = true;
    call.id = id;
    call.operation = operation;
    answer(call);
    return 0;
}

void* make_block(const Op& op) {
    switch (op.block) {
    case BlockKind::null: return nullptr;
    case BlockKind::foreign: return foreign_block;
    case BlockKind::empty: return test::fake_heap_block(0, "");
    case BlockKind::interior: return static_cast<char*>(test::fake_heap_block(2, "")) + 1;
    case BlockKind::heap: break;
    }
    auto* block = static_cast<unsigned char*>(test::fake_heap_block(op.size, ""));
    for (std::uint32_t i = 0; i < op.size; ++i) block[i] = block_byte(op.serial, i);
    return block;
}

long long push(const Op& op) {
    void* block = make_block(op);
    std::optional<std::string> name = operation_text(op);
    int result = kiv_push(op.id, name ? name->c_str() : nullptr, block);
    if (result == 1) {
        const FileHistory* history = find_history(op.id);
        if (history && !history->snapshots.empty())
            host().copy_serials[history->snapshots.back().data.get()] = op.serial;
    }
    if (op.block == BlockKind::interior) test::free_fake_heap_block(static_cast<char*>(block) - 1);
    if (op.block == BlockKind::empty || op.block == BlockKind::heap) {
        // The host may reuse its block at once; the snapshot must not notice.
        std::memset(block, 0xEE, op.size);
        test::free_fake_heap_block(block);
    }
    return result;
}

bool selected(void* context, int row) {
    return row_selected(*static_cast<const std::uint32_t*>(context), row);
}

void toggle_panel() {
    test::FakePanel& panel = test::fake_panel();
    panel.exists = !panel.exists;
    library().shown = nullptr;  // as panel_attach does for a new panel
    // A new panel starts empty and untitled.
    panel.rows.clear();
    panel.title.clear();
}

}  // namespace

Host& host() {
    static Host the_host;
    return the_host;
}

long long run_on_engine(Op& op) {
    switch (op.kind) {
    case OpKind::init:
        return kiv_init(0, nullptr) ? 1 : 0;
    case OpKind::uninit: kiv_uninit(); return 0;
    case OpKind::initfile: {
        std::optional<std::string> path = path_text(op);
        kiv_initfile(path ? path->c_str() : nullptr, op.id, op.with_restore ? host_restore : nullptr,
                     op.with_extract ? host_extract : nullptr);
        return 0;
    }
    case OpKind::uninitfile: kiv_uninitfile(op.id); return 0;
    case OpKind::switch_to: kiv_switch(op.id); return 0;
    case OpKind::push: return push(op);
    case OpKind::deletelast: kiv_deletelast(op.id); return 0;
    case OpKind::forward: return kiv_forward(op.id);
    case OpKind::backward: return kiv_backward(op.id);
    case OpKind::can_forward: return kiv_can_forward(op.id);
    case OpKind::can_backward: return kiv_can_backward(op.id);
    case OpKind::retrieve: return kiv_retrieve(op.id);
    case OpKind::undo: return kiv_undo(op.id);
    case OpKind::undo_state: return kiv_undo_state(op.id);
    case OpKind::jump_to_row: return jump_to_row(op.row);
    case OpKind::delete_rows:
        if (op.rows_from_panel) op.rows = static_cast<int>(test::fake_panel().rows.size());
        delete_selected_rows(op.rows, selected, &op.selection);
        return 0;
    case OpKind::extract: extract_current(); return 0;
    case OpKind::fail_alloc: test::fake_heap().fail_next = op.failures; return 0;
    case OpKind::toggle_panel: toggle_panel(); return 0;
    }
    return 0;
}

}  // namespace kiv::fuzz
