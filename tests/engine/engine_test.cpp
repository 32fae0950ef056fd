/*
 * Builds library states for the engine tests, plays the host that the library calls back, and
 * turns outcomes into strings that can be compared. A test registers a file, pushes snapshots
 * through the exports, then reads back a State line or a full dump. Callbacks go into the panel's
 * log as well as the host's own list, so their order against view operations is visible. Host,
 * panel, heap and library are shared by the whole process, which is why reset_library runs before
 * a test and TearDown releases the histories before it counts blocks.
 */
#include "engine_test.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

#include "boundary.h"

namespace kiv::test {

FakeHost& fake_host() {
    static FakeHost host;
    return host;
}

namespace {

int answer_restore() {
    FakeHost& host = fake_host();
    if (host.answers.empty()) return host.answer;
    int verdict = host.answers.front();
    host.answers.erase(host.answers.begin());
    return verdict;
}

// The call is taken by value: inside may set off another callback that grows host.calls, and a
// reference into that vector would then dangle.
void host_saw(HostCall call) {
    FakeHost& host = fake_host();
    fake_panel().log.push_back(call.kind + " " + std::to_string(call.id) + " " + call.operation);
    host.calls.push_back(call);
    // The depth check stops an inside that calls back into the library from being run again by its
    // own callback, which could recurse without end.
    if (host.depth == 0 && host.inside) {
        ++host.depth;
        host.inside(call);
        --host.depth;
    }
}

}  // namespace

int KIV_CALL host_restore(unsigned id, const char* operation, const void* data, unsigned size) {
    // The verdict is drawn before inside can run, because nested restores draw from the same
    // answers. With answers {0, 1} the outer restore returns 0 and a nested one gets 1.
    int verdict = answer_restore();
    host_saw({"restore", id, operation, std::string(static_cast<const char*>(data), size), size});
    return verdict;
}

int KIV_CALL host_extract(unsigned id, const char* operation, const void* data, int size) {
    // The last argument doubles as the length to copy, so a call passing 0 records empty bytes
    // whatever data points to.
    const auto length = static_cast<unsigned>(size);
    std::string bytes = data ? std::string(static_cast<const char*>(data), length) : std::string();
    host_saw({"extract", id, operation, bytes, length});
    return 1;
}

void register_file(unsigned id, const char* path, RestoreProc restore, ExtractProc extract) {
    kiv_initfile(path, id, restore, extract);
}

std::string data_of(const std::string& operation) { return "data of " + operation; }

// A snapshot that kept pointing into the host's block, instead of holding its own bytes, would
// read back as '#' characters.
int push_bytes(unsigned id, const char* operation, const std::string& bytes) {
    void* block = fake_heap_block(bytes.size(), bytes);
    int result = kiv_push(id, operation, block);
    // The host may reuse its block at once; scribble before freeing it.
    std::memset(block, '#', bytes.size());
    free_fake_heap_block(block);
    return result;
}

int push(unsigned id, const char* operation) { return push_bytes(id, operation, data_of(operation)); }

// Splits at whitespace, so an operation name containing a space has to go through push instead.
void record(unsigned id, const std::string& ops) {
    std::istringstream words(ops);
    std::string op;
    while (words >> op) EXPECT_EQ(1, push(id, op.c_str())) << "pushing " << op;
}

// A missing id fails the test without stopping it, so the caller still needs a valid reference: it
// gets one static empty record, shared by later misses.
FileHistory& history(unsigned id) {
    FileHistory* found = find_history(id);
    if (!found) {
        ADD_FAILURE() << "no history with id " << id;
        static FileHistory none;
        return none;
    }
    return *found;
}

// Requires i < records(); advancing past the end of the list is undefined.
FileHistory& record_at(std::size_t i) {
    auto record = library().history_list.begin();
    std::advance(record, static_cast<std::ptrdiff_t>(i));
    return *record;
}

std::size_t records() { return library().history_list.size(); }

// Bypasses kiv_push, so position, mode and the panel stay as they were.
void append_snapshot(FileHistory& h, const std::string& operation) {
    std::string bytes = data_of(operation);
    h.snapshots.try_emplace_back(SnapshotData::copy_of(bytes.data(), bytes.size()),
                             OperationName::of(operation.c_str(), h.snapshots), current_time());
}

FileHistory& prepare(unsigned id, const std::string& ops, int position, std::uint32_t mode,
                     int saved, RestoreProc restore) {
    register_file(id, DEFAULT_PATH, restore);
    record(id, ops);
    FileHistory& h = history(id);
    h.position = position;
    h.mode = mode;
    h.saved_position = saved;
    // Switches after the fields are set, so the panel shows the wanted state, and before the log
    // is emptied, so the switch's own entries are dropped.
    kiv_switch(id);
    fake_panel().log.clear();
    fake_host().calls.clear();
    return h;
}

std::string panel_rows() {
    std::string line;
    for (const FakeRow& row : fake_panel().rows) {
        if (!line.empty()) line += " | ";
        line += row.index + " " + row.operation + (row.checked ? "*" : "") + (row.saved ? " saved" : "");
    }
    return line;
}

std::string take_log() { return fake_panel().take_log(); }

std::string describe(const State& state) {
    // Holds the longest result, "0xffffffff", which is 10 characters and a terminator.
    char mode[16];
    std::snprintf(mode, sizeof mode, "0x%x", static_cast<unsigned>(state.mode));
    std::ostringstream text;
    text << "snapshots [" << state.snapshots << "] position " << state.position << " mode " << mode
         << " saved " << state.saved << " code " << state.code << " rows [" << state.rows << "]";
    return text.str();
}

State observe(const FileHistory& h) {
    std::string ops;
    for (const Snapshot& snapshot : h.snapshots) ops += (ops.empty() ? "" : " ") + std::string(snapshot.operation);
    // The rows are whatever the panel shows, even if that is another history, and the code is
    // looked up by id, not taken from h.
    return {ops, h.position, h.mode, h.saved_position, kiv_undo_state(h.id), panel_rows()};
}

State observe(unsigned id) { return observe(history(id)); }

std::string record_fields(const FileHistory& h) {
    State state = observe(h);
    // Code and rows are blanked, so the text always ends in "code 0 rows []".
    state.code = 0;
    state.rows.clear();
    return describe(state);
}

std::string dump_records(bool with_addresses) {
    std::ostringstream text;
    if (library().started) {
        for (const FileHistory& h : library().history_list) {
            // Callbacks are written as 0 or 1 for null or set, never as addresses, which keeps
            // dumps comparable between runs.
            text << "id " << h.id << " path " << h.path << " position " << h.position << " mode "
                 << h.mode << " saved " << h.saved_position << " restore " << (h.restore != nullptr)
                 << " extract " << (h.extract != nullptr) << "\n";
            for (const Snapshot& s : h.snapshots) {
                text << "  " << s.operation << " " << s.size();
                if (with_addresses) text << " " << s.data.tree();
                text << "\n";
            }
        }
    } else {
        text << "no list\n";
    }
    return text.str();
}

std::string dump_library(bool with_addresses) {
    std::ostringstream text;
    text << "displayed " << library().displayed_id << "\n" << dump_records(with_addresses);
    text << "title " << fake_panel().title << " rows [" << panel_rows() << "] log entries "
         << fake_panel().log.size() << "\n";
    // The running totals reveal a block that was allocated and freed again, which the live count
    // alone would hide.
    text << "heap live " << fake_heap().live << " allocated " << fake_heap().allocated << " freed "
         << fake_heap().freed << "\n";
    return text.str();
}

// Histories are released before the heap is reset because their storage comes from it; kiv_init
// comes last, on the emptied state.
void reset_library() {
    release_all_histories();
    library() = Library();
    fake_panel().reset();
    reset_fake_heap();
    fake_host().reset();
    kiv_init(0, nullptr);
}

void EngineTest::SetUp() {
    reset_library();
    ASSERT_TRUE(library().started);
}

// The counts are read after the release and before reset_fake_heap, which would wipe out the
// evidence of a leak.
void EngineTest::TearDown() {
    EXPECT_EQ(0, library().callback_depth()) << "a callback scope was left open";
    release_all_histories();
    EXPECT_EQ(0u, fake_heap().live) << "blocks left after every history was released";
    EXPECT_EQ(0u, fake_heap().records_live) << "records left after every history was released";
    reset_fake_heap();  // host blocks a test left behind
    fake_host().reset();
}

}  // namespace kiv::test
