#include "fuzz_host.h"

#include <algorithm>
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
// says so, calls into the library once from inside. data, the handed bytes,
// must stay what they were for the whole call, also across that inner call.
int answer(HostCall call, const void* data, const std::string& handed) {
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
            if (std::memcmp(data, handed.data(), handed.size()) != 0)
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
    int verdict = answer(call, data, call.bytes);
    if (verdict) host().documents[id] = call.bytes;
    return verdict;
}

// The host's document patched by the range: the model holds it against the
// snapshot as it holds a whole restore's bytes.
int KIV_CALL host_restore_range(unsigned int id, const char* operation, unsigned int pos, unsigned int removed,
                                const void* data, unsigned int size, unsigned int new_total) {
    expect(operation != nullptr && data != nullptr, "a range restore was handed a null pointer");
    const std::string handed(static_cast<const char*>(data), size);
    std::string document = host().documents[id];
    if (removed == KIV_ALL) {
        expect(pos == 0, "a whole replacement not at 0");
        document = handed;
    } else {
        expect(pos <= document.size() && removed <= document.size() - pos,
               "a range outside the document the host shows");
        document.replace(pos, removed, handed);
    }
    expect(document.size() == new_total, "a range's new_total is not the patched document's size");
    HostCall call;
    call.id = id;
    call.operation = operation;
    call.bytes = document;
    call.fourth = new_total;
    int verdict = answer(call, data, handed);
    if (verdict) host().documents[id] = document;
    return verdict;
}

int KIV_CALL host_extract(unsigned int id, const char* operation, const void* data, int size) {
    expect(operation != nullptr && data != nullptr, "extract was handed a null pointer");
    HostCall call;
    call.extract = true;
    call.id = id;
    call.operation = operation;
    call.bytes.assign(static_cast<const char*>(data), static_cast<unsigned int>(size));
    call.fourth = static_cast<std::uint32_t>(size);
    answer(call, data, call.bytes);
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

// Whether the armed failure came and failed the push, and the heap back to
// normal. A refusal that left the push recorded came after its snapshot was
// stored: releasing what the push replaced may copy out what survives of a
// buffer, and that copy may be refused without undoing the push. Whether
// the push then holds the right bytes, the restores check.
void settle_armed_failure(bool armed, int result) {
    if (!armed) return;
    Host& h = host();
    h.allocation_refused = h.pending_failures > 0 && test::fake_heap().fail_in < 0 && result == 0;
    test::fake_heap().fail_in = -1;
    h.pending_failures = 0;
    h.pending_after = 0;
}

// Allocation failures armed by fail_alloc hit only the next push from
// outside a callback: what else may allocate is the storage's own business.
long long push(const Op& op) {
    Host& h = host();
    bool armed = h.depth == 0;
    // One allocation fails, once pending_after have succeeded.
    if (armed && h.pending_failures > 0) test::fake_heap().fail_in = h.pending_after;
    std::optional<std::string> name = operation_text(op);
    const char* operation = name ? name->c_str() : nullptr;
    if (op.call != PushCall::block) {
        // From the host's own memory, no heap block: a copy that goes at once.
        std::string bytes = op.call == PushCall::edit ? op.inserted : op.bytes;
        int result = op.call == PushCall::edit
                         ? kiv_push_edit(op.id, operation, op.pos, op.removed, bytes.empty() ? nullptr : bytes.data(),
                                         static_cast<unsigned>(bytes.size()))
                         : kiv_push_bytes(op.id, operation, bytes.empty() ? nullptr : bytes.data(),
                                          static_cast<unsigned>(bytes.size()));
        std::fill(bytes.begin(), bytes.end(), '\xEE');
        // The host shows what it pushed, or failed to push for want of memory;
        // an edit refused for its range changed nothing it shows.
        bool refused_memory = armed && h.pending_failures > 0 && test::fake_heap().fail_in < 0;
        if (armed && (result == 1 || refused_memory || op.call == PushCall::bytes)) h.documents[op.id] = op.bytes;
        settle_armed_failure(armed, result);
        return result;
    }
    void* block = make_block(op);
    int result = kiv_push(op.id, operation, block);
    // Pushed or not, the host shows what it tried to push; a block that is
    // no document changes nothing it shows.
    if (armed && op.block == BlockKind::heap) h.documents[op.id] = op.bytes;
    settle_armed_failure(armed, result);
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
        // Where the id names an older registration this sets that one's:
        // either way its restores must leave the host's document right.
        if (op.with_range) kiv_set_restore_range(op.id, host_restore_range);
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
