// Drives the history engine with a sequence of calls decoded from the input
// and holds it, after every call, against a model of what a host may expect
// (history_model.h): the results, the callbacks and the bytes they hand
// over, the panel's rows and the heap blocks kept. After every call it also
// asks, for every id, what a host asks when it updates its buttons, and has
// the current state handed over again. Built as a libFuzzer target
// (tools/fuzz.sh) and as a plain program that replays fuzz/corpus and
// fuzz/regressions (ctest).
//
// KIV_FUZZ_TRACE=1 prints each call, the calls made inside its callbacks and
// its result, to follow a reproducer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_stream.h"
#include "fake_heap.h"
#include "fake_panel.h"
#include "fuzz_checks.h"
#include "fuzz_host.h"
#include "fuzz_ops.h"
#include "history_model.h"
#include "kiv.h"
#include "library.h"

namespace kiv::fuzz {
namespace {

constexpr int max_steps = 400;

// Every input starts as a host would after kiv_init: an empty list, no file
// shown, a panel that exists.
void start_input(ByteStream& input) {
    release_all_histories();
    library() = Library();
    test::reset_fake_heap();
    test::fake_panel().reset();
    Host& h = host();
    h.input = &input;
    h.next_serial = 0;
    h.depth = 0;
    h.probing = false;
    h.pending_failures = 0;
    h.pending_after = 0;
    h.calls.clear();
    kiv_init(0, nullptr);
}

// The queries a host makes to update its buttons, and kiv_retrieve, for
// every id the input uses: none of them changes anything.
constexpr std::uint32_t probed_ids[] = {0, 1, 2, 3, 7};
constexpr OpKind probes[] = {OpKind::can_forward, OpKind::can_backward, OpKind::undo_state, OpKind::retrieve};

void probe(int step, HistoryModel& model) {
    Host& h = host();
    h.probing = true;
    for (std::uint32_t id : probed_ids)
        for (OpKind kind : probes) {
            Op op;
            op.kind = kind;
            op.id = id;
            set_step(step, &op, true);
            h.calls.clear();
            h.allocation_refused = false;
            long long result = run_on_engine(op);
            long long expected = model.apply(op, h.calls, h.allocation_refused);
            if (result != expected)
                fail("the library answered " + std::to_string(result) + ", the model " + std::to_string(expected));
        }
    h.probing = false;
    set_step(step, nullptr);
}

void run_step(int step, Op op, HistoryModel& model) {
    set_step(step, &op);
    host().calls.clear();
    host().allocation_refused = false;
    if (tracing()) std::fprintf(stderr, "#%d %s\n", step, describe(op).c_str());
    long long result = run_on_engine(op);
    if (tracing()) std::fprintf(stderr, "    = %lld\n", result);
    long long expected = model.apply(op, host().calls, host().allocation_refused);
    if (result != expected)
        fail("the library returned " + std::to_string(result) + ", the model " + std::to_string(expected));
    test::fake_panel().log.clear();
    expect_panel_as_model(model);
    expect_heap_fits_model(model);
    probe(step, model);
}

}  // namespace
}  // namespace kiv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv::fuzz;
    ByteStream input(data, size);
    start_input(input);
    HistoryModel model;
    set_model(&model);
    auto current = [&model](std::uint32_t id) { return model.current_document(id); };
    auto shown = [&model](std::uint32_t id) { return model.shown_document(id); };
    int step = 0;
    while (!input.empty() && step < max_steps) {
        ByteSource in{input, false};
        run_step(step++, decode_op(in, host().next_serial, current, shown), model);
    }
    Op stop;
    stop.kind = OpKind::uninit;
    run_step(step, stop, model);
    set_model(nullptr);
    kiv::test::reset_fake_heap();
    return 0;
}
