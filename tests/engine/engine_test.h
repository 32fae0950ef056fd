// What every engine test shares:
//  1. EngineTest starts each test from a fresh library (empty list, empty
//     panel, empty heap, displayed_id 0) and checks at its end that no block
//     is left once every history is released.
//  2. The fake host: host_restore and host_extract log into the panel's log,
//     so that view operations and callbacks form one sequence, and keep what
//     they were handed; fake_host().inside runs inside a callback.
//  3. EXPECT_STATE checks a history and the panel in one go.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_heap.h"
#include "fake_panel.h"
#include "history.h"
#include "kiv.h"
#include "library.h"

namespace kiv::test {

// One callback as the host saw it.
struct HostCall {
    std::string kind;  // "restore" or "extract"
    unsigned id = 0;
    std::string operation;
    std::string data;     // the bytes handed over
    unsigned fourth = 0;  // restore: the size; extract: the "zero" argument
};

struct FakeHost {
    std::vector<HostCall> calls;
    std::vector<int> answers;  // successive restore verdicts, front first;
    int answer = 1;            // then this one
    // Runs inside the outermost callback, after it was logged; nested
    // callbacks (kiv_retrieve from inside a restore) are logged only.
    std::function<void(const HostCall&)> inside;
    int depth = 0;
    void reset() { *this = FakeHost(); }
};

FakeHost& fake_host();

int KIV_CALL host_restore(unsigned id, const char* operation, const void* data, unsigned size);
int KIV_CALL host_extract(unsigned id, const char* operation, const void* data, int zero);

constexpr const char* DEFAULT_PATH = "C:\\work\\doc.txt";

void register_file(unsigned id, const char* path = DEFAULT_PATH, RestoreProc restore = host_restore,
                   ExtractProc extract = host_extract);

// The bytes the test host records for an operation.
std::string data_of(const std::string& operation);

// Records one snapshot the way a host does: a heap block of its own, freed
// right after kiv_push returns.
int push(unsigned id, const char* operation);
int push_bytes(unsigned id, const char* operation, const std::string& bytes);

// Pushes each space-separated operation of ops, expecting 1 for each.
void record(unsigned id, const std::string& ops);

// A history with the snapshots ops and the given fields, shown in the panel,
// log and host calls emptied. Fields are set directly so that any state of
// the mode table can be started from.
FileHistory& prepare(unsigned id, const std::string& ops, int position, std::uint32_t mode,
                     int saved = -1, RestoreProc restore = host_restore);

FileHistory& history(unsigned id);

// The record registered i-th of those alive, oldest first; records() counts them.
FileHistory& record_at(std::size_t i);
std::size_t records();

// Appends a snapshot by hand, for records that find_history never reaches
// (the newer of two with the same id); its data is data_of(operation).
void append_snapshot(FileHistory& history, const std::string& operation);

// The panel as one line: "1 A | 2 B* | 3 C", * on a ticked row.
std::string panel_rows();
std::string take_log();

struct State {
    std::string snapshots;  // the snapshots' operations, oldest first
    int position;
    std::uint32_t mode;
    int saved;
    int code;          // kiv_undo_state
    std::string rows;  // panel_rows()
};

std::string describe(const State& state);
State observe(const FileHistory& history);
State observe(unsigned id);
// A record's own fields (snapshots, position, mode, saved), without what
// lookups by its id would report: for records that lookups never reach.
std::string record_fields(const FileHistory& history);

// Every record, the panel and the heap: what a refused call must leave alone.
// Block addresses show whether blocks moved; leave them out to compare runs.
std::string dump_library(bool with_addresses = true);
std::string dump_records(bool with_addresses = true);

// The state every test starts from; EngineTest calls it before each test.
void reset_library();

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace kiv::test

#define EXPECT_STATE(id, ...) \
    EXPECT_EQ(::kiv::test::describe(::kiv::test::State __VA_ARGS__), ::kiv::test::describe(::kiv::test::observe(id)))
