/*
 * Compares the fake panel and the fake heap with the history model and aborts with a report at the
 * first difference. set_step and set_model only record what is going on, so that fail can name the
 * step and the call and print the model without being handed them. The expect functions rely on
 * fail never returning: each test may assume that those before it held.
 */
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

#include "fake_heap.h"
#include "fake_panel.h"
#include "fuzz_ops.h"
#include "history_model.h"

namespace kiv::fuzz {

namespace {

int current_step = -1;
// Borrowed, like shown_model: the Op must stay alive until set_step is given another one or null.
const Op* current_op = nullptr;
bool current_after = false;
const HistoryModel* shown_model = nullptr;

std::string text(std::size_t value) { return std::to_string(value); }

void dump_panel() {
    const test::FakePanel& panel = test::fake_panel();
    std::fprintf(stderr, "fake panel: %s, title '%s', rows:", panel.exists ? "exists" : "destroyed",
                 panel.title.c_str());
    for (const test::FakeRow& row : panel.rows)
        std::fprintf(stderr, " [%s%s %.12s]", row.checked ? "*" : "", row.index.c_str(), row.operation.c_str());
    std::fprintf(stderr, "\nfake heap: %zu live blocks of kiv's, %zu bytes\n", test::fake_heap().live,
                 test::fake_heap().live_bytes);
}

// A snapshot may be stored in pieces shared with other snapshots, but what
// the library holds may never exceed a full copy of every state plus a
// bounded allowance of bookkeeping per state, in blocks and in bytes.
constexpr std::size_t blocks_per_state = 32;
// Three states of 900 bytes in all may take up to 96 blocks and 900 + 3 * 2048 = 7044 bytes.
constexpr std::size_t bookkeeping_bytes_per_state = 2048;

}  // namespace

bool tracing() {
    // Read once and kept for the whole run; the variable only has to exist, so a value of 0 turns
    // tracing on as well.
    static const bool on = std::getenv("KIV_FUZZ_TRACE") != nullptr;
    return on;
}

void set_step(int step, const Op* op, bool after) {
    current_step = step;
    current_op = op;
    current_after = after;
}

void set_model(const HistoryModel* model) { shown_model = model; }

void fail(const std::string& what) {
    std::string step = current_op ? (current_after ? "after it, " : "") + describe(*current_op) : "-";
    std::fprintf(stderr, "\nkiv fuzz: step %d (%s): %s\n", current_step, step.c_str(), what.c_str());
    if (shown_model) std::fprintf(stderr, "%s", shown_model->describe().c_str());
    dump_panel();
    // abort need not flush open streams, so the report is written out first.
    std::fflush(stderr);
    std::abort();
}

void expect_panel_as_model(const HistoryModel& model) {
    const test::FakePanel& panel = test::fake_panel();
    if (panel.exists != model.panel.exists) fail("the panel's existence differs from the model's");
    // Where the model does not know the panel's contents, only its existence is compared.
    if (!panel.exists || !model.panel.known) return;
    if (panel.title != model.panel.title)
        fail("the panel's title is '" + panel.title + "', the model expects '" + model.panel.title + "'");
    std::vector<Row> rows = model.rows();
    if (panel.rows.size() != rows.size())
        fail("the panel has " + text(panel.rows.size()) + " rows, the model expects " + text(rows.size()));
    // The sizes are equal by now, so j is in range for both lists.
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const test::FakeRow& row = panel.rows[j];
        std::string where = "panel row " + text(j) + ": ";
        if (row.index != rows[j].index) fail(where + "Index reads '" + row.index + "', not '" + rows[j].index + "'");
        if (row.operation != rows[j].operation) fail(where + "Operations is not its state's name");
        if (row.checked != rows[j].checked)
            fail(where + (rows[j].checked ? "not ticked" : "ticked") + ", unlike the model's");
    }
}

void expect_heap_fits_model(const HistoryModel& model) {
    const test::FakeHeap& heap = test::fake_heap();
    std::size_t held = model.states_held();
    std::string figures = text(heap.live) + " live blocks of " + text(heap.live_bytes) + " bytes for " +
                          text(held) + " states of " + text(model.bytes_held()) + " bytes";
    // The next test would catch this too, as its limit is 0 with no state held; asking first gives
    // the plainer message.
    if (held == 0 && heap.live != 0) fail("blocks are left with no state held: " + figures);
    if (heap.live > blocks_per_state * held) fail("more blocks than the states allow: " + figures);
    if (heap.live_bytes > model.bytes_held() + bookkeeping_bytes_per_state * held)
        fail("more bytes than full copies of the states and their bookkeeping: " + figures);
}

}  // namespace kiv::fuzz
