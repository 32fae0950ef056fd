// Drives the history engine with a sequence of calls decoded from the input
// and holds it, after every call, against an independent model and the
// history invariants. Built as a libFuzzer target (tools/fuzz.sh) and as a
// plain program that replays fuzz/corpus and fuzz/regressions (ctest).
//
// KIV_FUZZ_TRACE=1 prints each call, the calls made inside its callbacks and
// its result, to follow a reproducer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "boundary.h"
#include "byte_stream.h"
#include "fake_heap.h"
#include "fake_panel.h"
#include "fuzz_checks.h"
#include "fuzz_host.h"
#include "fuzz_ops.h"
#include "history.h"
#include "kiv.h"
#include "library.h"
#include "history_model.h"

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
    h.calls.clear();
    h.copy_serials.clear();
    kiv_init(0, nullptr);
}

void run_step(int step, Op op, HistoryModel& model) {
    set_step(step, describe(op));
    host().calls.clear();
    if (tracing()) std::fprintf(stderr, "#%d %s\n", step, describe(op).c_str());
    long long result = run_on_engine(op);
    set_step(step, describe(op));  // with the rows the delete button saw
    if (tracing()) std::fprintf(stderr, "    = %lld\n", result);
    long long expected = model.apply(op, host().calls);
    if (result != expected)
        fail("the engine returned " + std::to_string(result) + ", the model " + std::to_string(expected));
    expect(!inside_callback() && host().depth == 0, "a callback scope was left open");
    expect_same_as_model(model);
    test::fake_panel().log.clear();
    model.panel.log.clear();
    expect_history_invariants();
    expect_panel_shows_history(model);
    if (op.kind == OpKind::uninit)
        expect(test::fake_heap().live == 0, "blocks are left after release_all_histories");
}

}  // namespace
}  // namespace kiv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kiv::fuzz;
    ByteStream input(data, size);
    start_input(input);
    HistoryModel model;
    int step = 0;
    while (!input.empty() && step < max_steps) {
        ByteSource in{input, false};
        run_step(step++, decode_op(in, host().next_serial), model);
    }
    Op stop;
    stop.kind = OpKind::uninit;
    run_step(step, stop, model);
    kiv::test::reset_fake_heap();
    return 0;
}
