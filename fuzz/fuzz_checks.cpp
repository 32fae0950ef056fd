#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake_heap.h"
#include "fake_panel.h"
#include "fuzz_host.h"
#include "history.h"
#include "kiv.h"
#include "library.h"
#include "history_model.h"

namespace kiv::fuzz {

namespace {

int current_step = -1;
std::string current_description;

std::string text(long long value) { return std::to_string(value); }

void dump_engine() {
    std::fprintf(stderr, "engine: list %s, displayed_id %u\n", library().started ? "started" : "null",
                 library().displayed_id);
    if (library().started)
        for (const FileHistory& history : library().history_list) {
            std::fprintf(stderr, "  id %u count %d position %d mode %#x saved %d restore %d extract %d\n",
                         history.id, history.count(), history.position, history.mode,
                         history.saved_position, history.restore != nullptr, history.extract != nullptr);
        }
    const test::FakePanel& panel = test::fake_panel();
    std::fprintf(stderr, "panel: exists %d, title '%s', rows:", panel.exists, panel.title.c_str());
    for (const test::FakeRow& row : panel.rows)
        std::fprintf(stderr, " [%s%s %.12s]", row.checked ? "*" : "", row.index.c_str(), row.operation.c_str());
    std::fprintf(stderr, "\n");
}

void expect_same_history(const FileHistory& engine, const ModelHistory& model, std::size_t record) {
    std::string where = "record " + std::to_string(record) + " (id " + text(model.id) + "): ";
    auto differ = [&](const char* field, long long actual, long long expected) {
        if (actual != expected)
            fail(where + field + " is " + text(actual) + ", the model has " + text(expected));
    };
    differ("id", engine.id, model.id);
    differ("count", engine.count(), model.count());
    differ("position", engine.position, model.position);
    differ("mode", engine.mode, model.mode);
    differ("saved_position", engine.saved_position, model.saved_position);
    differ("restore", engine.restore != nullptr, model.has_restore);
    differ("extract", engine.extract != nullptr, model.has_extract);
    if (model.path != engine.path) fail(where + "path differs from the model's");
    const auto& serials = host().copy_serials;
    for (std::size_t i = 0; i < model.snapshots.size(); ++i) {
        const Snapshot& snapshot = engine.snapshots[i];
        const ModelSnapshot& expected = model.snapshots[i];
        std::string at = where + "snapshot " + std::to_string(i) + ": ";
        auto serial = serials.find(snapshot.data.get());
        if (serial == serials.end() || serial->second != expected.serial)
            fail(at + "not the copy of the block the model recorded");
        if (snapshot.size != expected.size) fail(at + "size differs");
        if (expected.operation != snapshot.operation) fail(at + "operation text differs");
        // First and last byte; callbacks check every byte of what they are handed.
        const auto* bytes = static_cast<const unsigned char*>(snapshot.data.get());
        if (bytes[0] != block_byte(expected.serial, 0) ||
            bytes[snapshot.size - 1] != block_byte(expected.serial, snapshot.size - 1))
            fail(at + "bytes differ from the pushed block");
    }
}

void expect_same_panel(const ModelPanel& model) {
    const test::FakePanel& panel = test::fake_panel();
    if (panel.log != model.log) {
        std::string engine_log, model_log;
        for (const std::string& entry : panel.log) engine_log += entry + "; ";
        for (const std::string& entry : model.log) model_log += entry + "; ";
        fail("view operations and callbacks: engine " + engine_log + "\n  model " + model_log);
    }
    if (panel.exists != model.exists) fail("the panel's existence differs from the model's");
    if (panel.title != model.title) fail("panel title '" + panel.title + "', the model has '" + model.title + "'");
    if (panel.rows.size() != model.rows.size())
        fail("panel has " + text(static_cast<long long>(panel.rows.size())) + " rows, the model " +
             text(static_cast<long long>(model.rows.size())));
    for (std::size_t i = 0; i < model.rows.size(); ++i) {
        const test::FakeRow& row = panel.rows[i];
        if (row.index != model.rows[i].index || row.operation != model.rows[i].operation ||
            row.checked != model.rows[i].checked)
            fail("panel row " + std::to_string(i) + " differs from the model's");
    }
}

std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

}  // namespace

bool tracing() {
    static const bool on = std::getenv("KIV_FUZZ_TRACE") != nullptr;
    return on;
}

void set_step(int step, const std::string& description) {
    current_step = step;
    current_description = description;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "\nkiv fuzz: step %d (%s): %s\n", current_step, current_description.c_str(),
                 what.c_str());
    dump_engine();
    std::fflush(stderr);
    std::abort();
}

void expect_same_as_model(const HistoryModel& model) {
    const Library& lib = library();
    if (lib.started != model.started) fail("the history list is started unlike the model's");
    if (lib.started) {
        if (lib.history_list.size() != model.histories.size())
            fail("the engine has " + text(static_cast<long long>(lib.history_list.size())) +
                 " records, the model " + text(static_cast<long long>(model.histories.size())));
        std::size_t i = 0;
        for (const FileHistory& history : lib.history_list) {
            expect_same_history(history, model.histories[i], i);
            ++i;
        }
    }
    if (lib.displayed_id != model.displayed_id) fail("displayed_id differs from the model's");
    std::size_t snapshots = 0;
    for (const ModelHistory& history : model.histories) snapshots += history.snapshots.size();
    if (test::fake_heap().live != snapshots)
        fail("the heap holds " + text(static_cast<long long>(test::fake_heap().live)) + " blocks of kiv's, for " +
             text(static_cast<long long>(snapshots)) + " snapshots");
    if (test::fake_heap().fail_next != model.fail_next) fail("a refused allocation was not asked for, or one too many");
    expect_same_panel(model.panel);
}

void expect_history_invariants() {
    if (!library().started) return;
    for (const FileHistory& history : library().history_list) {
        if (history.snapshots.empty()) {
            expect(history.position == -1, "a history without snapshots has a position");
            continue;
        }
        expect(history.position >= 0 && history.position < history.count(),
               "a history's position lies outside its snapshots");
        // A hidden snapshot lies behind the newest visible one, the current
        // one at the latest.
        if (history.newest_hidden())
            expect(history.position <= history.count() - 2,
                   "a history hides its newest snapshot while it is current");
        for (const Snapshot& snapshot : history.snapshots)
            expect(snapshot.data && snapshot.size > 0, "a snapshot without data");
    }
}

void expect_panel_shows_history(const HistoryModel& model) {
    const test::FakePanel& panel = test::fake_panel();
    if (!model.panel_faithful || !panel.exists) return;
    if (model.shown_key < 0) {
        expect(panel.rows.empty(), "the panel shows rows of no history");
        return;
    }
    const FileHistory* shown = nullptr;
    auto record = library().history_list.begin();
    for (std::size_t i = 0; i < model.histories.size(); ++i, ++record)
        if (model.histories[i].key == model.shown_key) shown = &*record;
    expect(shown != nullptr, "the shown history is gone");
    expect(shown == library().shown, "the panel shows another history than the one it was filled with");
    expect(panel.title == base_name(shown->path), "the panel's title is not the shown file's name");
    int visible = shown->newest_visible() + 1;
    expect(static_cast<int>(panel.rows.size()) == visible,
           "the panel's rows are not the shown history's visible snapshots");
    for (int j = 0; j < visible; ++j) {
        const test::FakeRow& row = panel.rows[static_cast<std::size_t>(j)];
        expect(row.index == std::to_string(j + 1), "a row's Index text is not its number");
        expect(row.operation == shown->snapshots[static_cast<std::size_t>(j)].operation,
               "a row's Operations text is not its snapshot's");
    }
    // A step the host refused moves the position and leaves the mark.
    if (model.shown_mark == shown->position)
        expect(panel.marked_row() == (visible > 0 ? shown->position : -1),
               "the panel does not mark exactly the current row");
}

}  // namespace kiv::fuzz
