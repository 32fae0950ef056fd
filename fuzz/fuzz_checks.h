// What must hold after every call, and how a failure is told: a message with
// the step that broke it, then abort() so that libFuzzer keeps the input.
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

// The step now running, for failure messages.
void set_step(int step, const std::string& description);

// The engine's records, the fake panel and the fake heap equal the model's.
void expect_same_as_model(const HistoryModel& model);

// The history invariants, on the engine's records alone.
void expect_history_invariants();

// While only the shown history has changed the panel since kiv_switch, the
// panel shows exactly that history.
void expect_panel_shows_history(const HistoryModel& model);

}  // namespace kiv::fuzz
