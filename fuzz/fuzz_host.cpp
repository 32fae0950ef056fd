#include "fuzz_host.h"

#include <cstdio>
#include <cstring>

#include "fake_heap.h"
#include "fake_panel.h"
#include "fuzz_checks.h"
#include "kiv.h"
#include "library.h"
#include "panel_actions.h"

namespace kiv::fuzz {

namespace {

// Not from the shared heap, so it has no size there.
unsigned char foreign_block[64];

// Logs the call, answers it from the back of the input and, when the answer
// says so, calls into the library once from inside. data must stay what it
// was for the whole call, also across that inner call.
int answer(HostCall call, const void* data) {
    Host& h = host();
    std::size_t index = h.calls.size();
    std::uint8_t byte = h.probing ? 0 : h.input->take_back();
    call.verdict = (byte & 3) == 3 ? 0 : 1;  // mostly applied
    h.calls.push_back(call);
    ++h.depth;
    if (h.depth == 1 && (byte & 0x1C) == 0x1C) {
        ByteSource in{*h.input, true};
        // Changing calls are refused in here, so a push inside needs no document.
        Op nested = decode_op(in, h.next_serial, [](std::uint32_t) { return std::string(); });
        if (is_library_call(nested.kind)) {
            long long result = run_on_engine(nested);
            if (tracing())
                std::fprintf(stderr, "    inside %s: %s -> %lld\n", call.extract ? "extract" : "restore",
                             describe(nested).c_str(), result);
            HostCall& made = h.calls[index];
            made.nested = true;
            made.nested_op = nested;
            made.nested_result = result;
            if (std::memcmp(data, call.bytes.data(), call.bytes.size()) != 0)
                fail("the bytes a callback was handed changed while it called the library");
        }
    }
    --h.depth;
    return h.calls[index].verdict;
}

int KIV_CALL host_restore(unsigned int id, const char* operation, const void* data, unsigned int size) {
    expect(operation != nullptr && data != nullptr, "restore was handed a null pointer");
    HostCall call;
    call.id = id;
    call.operation = operation;
    call.bytes.assign(static_cast<const char*>(data), size);
    call.fourth = size;
    return answer(call, data);
}

int KIV_CALL host_extract(unsigned int id, const char* operation, const void* data, int zero) {
    expect(operation != nullptr && data != nullptr, "extract was handed a null pointer");
    HostCall call;
    call.extract = true;
    call.id = id;
    call.operation = operation;
    const char* text = static_cast<const char*>(data);
    call.bytes.assign(text, std::strlen(text) + 1);
    call.fourth = static_cast<std::uint32_t>(zero);
    answer(call, data);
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
    void* block = test::fake_heap_block(op.bytes.size(), "");
    std::memcpy(block, op.bytes.data(), op.bytes.size());
    return block;
}

// Allocation failures armed by fail_alloc hit only the next push from
// outside a callback: what else may allocate is the storage's own business.
long long push(const Op& op) {
    Host& h = host();
    bool armed = h.depth == 0;
    // One allocation fails, once pending_after have succeeded.
    if (armed && h.pending_failures > 0) test::fake_heap().fail_in = h.pending_after;
    void* block = make_block(op);
    std::optional<std::string> name = operation_text(op);
    int result = kiv_push(op.id, name ? name->c_str() : nullptr, block);
    if (armed) {
        h.allocation_refused = h.pending_failures > 0 && test::fake_heap().fail_in < 0;
        test::fake_heap().fail_in = -1;
        h.pending_failures = 0;
        h.pending_after = 0;
    }
    if (op.block == BlockKind::interior) test::free_fake_heap_block(static_cast<char*>(block) - 1);
    if (op.block == BlockKind::empty || op.block == BlockKind::heap) {
        // The host may reuse its block at once; the snapshot must not notice.
        std::memset(block, 0xEE, op.bytes.size());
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
        test::delete_rows_where(op.rows, selected, &op.selection);
        return 0;
    case OpKind::extract: extract_row(-1); return 0;
    case OpKind::fail_alloc:
        host().pending_failures = op.failures;
        host().pending_after = op.failures_after;
        return 0;
    case OpKind::toggle_panel: toggle_panel(); return 0;
    }
    return 0;
}

}  // namespace kiv::fuzz
