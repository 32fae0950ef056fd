// What must hold after every call, and how a failure is told: a message with
// the step that broke it, then abort() so that libFuzzer keeps the input.
// Everything is checked from outside the library: results, callbacks, the
// fake panel and the fake heap.
#pragma once
#include <string>

namespace kiv::fuzz {

class HistoryModel;

[[noreturn]] void fail(const std::string& what);

inline void expect(bool condition, const char* what) {
    if (!condition) fail(what);
}

// KIV_FUZZ_TRACE is set: each call is printed with its result.
bool tracing();

struct Op;

// The step now running (op, or a query made after it), for failure
// messages, and the model they show. op must outlive the step; it is
// described only when a check fails.
void set_step(int step, const Op* op, bool after = false);
void set_model(const HistoryModel* model);

// The fake panel shows what the model says it shows.
void expect_panel_as_model(const HistoryModel& model);

// kiv's live heap blocks fit the states the model holds.
void expect_heap_fits_model(const HistoryModel& model);

}  // namespace kiv::fuzz
