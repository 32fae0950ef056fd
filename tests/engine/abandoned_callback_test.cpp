// Host callbacks that never return to kiv. A host may leave its RestoreProc
// or ExtractProc with longjmp, or recover from a fault in it and resume at
// a point it saved; or an exception may unwind through kiv's frames (a host
// that shares kiv's C++ run-time, or a longjmp that unwinds, as 64-bit
// Windows' does). Either way the operation that called the host is settled:
// its changes before the call stand, what it had left to do (the mode it
// sets, the rows and the mark) is done, and every later call works as if
// the callback had returned.
#include <csetjmp>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

enum class Leave { no, by_longjmp, by_exception };

struct HostLeft {};  // what the leaving host throws

bool left = false;  // whether the host left its callback
std::jmp_buf escape;

// The host of these tests: it logs each callback into the panel's log, as
// the shared fake host does, and then leaves it when told to.
Leave leaving_how = Leave::no;

[[noreturn]] void leave_callback(Leave how) {
    if (how == Leave::by_longjmp) std::longjmp(escape, 1);
    throw HostLeft();
}

void callback_seen(const char* kind, unsigned id, const char* operation) {
    fake_panel().log.push_back(std::string(kind) + " " + std::to_string(id) + " " + operation);
    Leave how = leaving_how;
    if (how == Leave::no) return;
    leaving_how = Leave::no;  // only the first callback leaves
    left = true;
    leave_callback(how);
}

int KIV_CALL leaving_restore(unsigned id, const char* operation, const void*, unsigned) {
    callback_seen("restore", id, operation);
    return 1;
}

int KIV_CALL leaving_extract(unsigned id, const char* operation, const void*, int) {
    callback_seen("extract", id, operation);
    return 1;
}

// The operations that call the host, each on file 7 "A B C".
enum class Outer { backward, forward, undo, redo, jump, return_to_saved, delete_last, click,
                   delete_button, retrieve, extract };

struct Case {
    const char* name;
    Outer outer;
    int position;
    std::uint32_t mode;
    int saved;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case cases[] = {
    {"backward", Outer::backward, 2, MODE_RECORDED, -1},
    {"forward", Outer::forward, 0, MODE_STEPPED, -1},
    {"undo", Outer::undo, 2, MODE_RECORDED, -1},
    {"redo", Outer::redo, 1, MODE_UNDONE, -1},
    {"jump_to_latest", Outer::jump, 0, MODE_STEPPED, -1},
    {"return_to_saved", Outer::return_to_saved, 2, MODE_AT_LATEST, 0},
    {"deletelast", Outer::delete_last, 2, MODE_RECORDED, -1},
    {"click", Outer::click, 2, MODE_RECORDED, -1},
    {"delete_button", Outer::delete_button, 2, MODE_RECORDED, -1},
    {"retrieve", Outer::retrieve, 1, MODE_STEPPED, -1},
    {"extract", Outer::extract, 1, MODE_STEPPED, -1},
};

bool only_row_2(void*, int row) { return row == 2; }

void run_outer(Outer outer) {
    switch (outer) {
    case Outer::backward: kiv_backward(7); break;
    case Outer::forward: kiv_forward(7); break;
    case Outer::undo:
    case Outer::redo:
    case Outer::jump:
    case Outer::return_to_saved: kiv_undo(7); break;
    case Outer::delete_last: kiv_deletelast(7); break;
    case Outer::click: jump_to_row(0); break;
    case Outer::delete_button: test::delete_rows_where(3, only_row_2, nullptr); break;
    case Outer::retrieve: kiv_retrieve(7); break;
    case Outer::extract: extract_row(-1); break;
    }
}

// Calls body depth frames below the caller, each frame with data of its
// own, as a host's code does when its next call comes from deeper than
// the one it left.
[[gnu::noinline]] int from_deeper(int depth, int (*body)()) {
    volatile char data[64];
    for (volatile char& c : data) c = static_cast<char>(depth);
    if (depth == 0) return body();
    int result = from_deeper(depth - 1, body);
    data[0] = 0;  // no tail call: the frame stays
    return result;
}

Outer pending;
int run_pending() {
    run_outer(pending);
    return 0;
}

// Runs outer with a host that leaves its first callback as how says; true
// when the callback was left. setjmp is here, in a frame outer to kiv's, as
// a host's would be; the host makes the call from deeper in its code than
// it makes the next ones (a command handler the host's loop calls).
bool run_abandoned(Outer outer, Leave how) {
    left = false;
    leaving_how = how;
    pending = outer;
    if (setjmp(escape) == 0) from_deeper(16, run_pending);
    leaving_how = Leave::no;
    return left;
}

// Files 8 ("X Y Z", stepped to Y) and 7 as the case says, 7 shown.
void set_up(const Case& c) {
    reset_library();
    prepare(8, "X Y Z", 1, MODE_STEPPED, -1, leaving_restore);
    FileHistory& h = prepare(7, "A B C", c.position, c.mode, c.saved, leaving_restore);
    h.extract = leaving_extract;
}

// The first call after the outer operation; its result, -1 where there is
// none. uninit starts the library again with file 7 "A B C".
enum class Next { push, push_from_deeper, backward, initfile, uninitfile_other, can_backward,
                  undo_state, switch_other, uninit };
const char* const next_names[] = {"push", "push_from_deeper", "backward", "initfile",
                                  "uninitfile_other", "can_backward", "undo_state", "switch_other",
                                  "uninit"};
constexpr int NEXT_COUNT = static_cast<int>(Next::uninit) + 1;

int run_next(Next next) {
    switch (next) {
    case Next::push: return push(7, "N");
    case Next::push_from_deeper: return from_deeper(32, [] { return push(7, "N"); });
    case Next::backward: return kiv_backward(7);
    case Next::initfile: kiv_initfile("C:\\new.txt", 9, leaving_restore, leaving_extract); return -1;
    case Next::uninitfile_other: kiv_uninitfile(8); return -1;
    case Next::can_backward: return kiv_can_backward(7);
    case Next::undo_state: return kiv_undo_state(7);
    case Next::switch_other: kiv_switch(8); kiv_switch(7); return -1;
    case Next::uninit:
        kiv_uninit();
        if (!kiv_init(0, nullptr)) return 0;
        register_file(7, DEFAULT_PATH, leaving_restore, leaving_extract);
        record(7, "A B C");
        return 1;
    }
    return -1;
}

// Each record's snapshots and position: what an operation changed before
// it called the host.
std::string positions() {
    std::string text;
    for (const FileHistory& h : library().history_list) {
        text += std::to_string(h.id) + ":";
        for (const Snapshot& s : h.snapshots) text += std::string(" ") + s.operation;
        text += " at " + std::to_string(h.position) + "; ";
    }
    return text;
}

// Every record, the panel and the toggle's state; not the log, since a
// settled operation fills the panel again where a finished one moves a row.
std::string summary() {
    std::string text = dump_records(false) + "title " + fake_panel().title + " rows [" + panel_rows() + "]";
    if (find_history(7)) text += " undo state " + std::to_string(kiv_undo_state(7));
    return text + " depth " + std::to_string(library().callback_depth());
}

// The panel shows what kiv_switch would show for the file it shows.
void expect_panel_agrees() {
    const FileHistory* shown = library().shown;
    if (!shown) return;
    std::string rows = panel_rows(), title = fake_panel().title;
    kiv_switch(shown->id);
    EXPECT_EQ(rows, panel_rows()) << "the panel disagrees with the history";
    EXPECT_EQ(title, fake_panel().title);
}

// What a host does next, each call checked.
void expect_every_export_works() {
    EXPECT_EQ(0, library().callback_depth());
    EXPECT_EQ(1, push(7, "P"));
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ(1, kiv_forward(7));
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ(1, kiv_retrieve(7));
    kiv_initfile("C:\\other.txt", 10, leaving_restore, leaving_extract);
    ASSERT_NE(nullptr, find_history(10)) << "kiv_initfile was refused";
    EXPECT_EQ(1, push(10, "Q"));
    kiv_uninitfile(10);
    EXPECT_EQ(nullptr, find_history(10)) << "kiv_uninitfile was refused";
    kiv_uninit();
    EXPECT_FALSE(library().started) << "kiv_uninit was refused";
    EXPECT_NE(nullptr, kiv_init(0, nullptr)) << "a new kiv_init was refused";
    kiv_initfile("C:\\again.txt", 11, leaving_restore, leaving_extract);
    EXPECT_EQ(1, push(11, "R"));
}

using Abandoned = std::tuple<Case, Leave, int>;

class AbandonedCallbackTest : public EngineTest, public ::testing::WithParamInterface<Abandoned> {};

TEST_P(AbandonedCallbackTest, IsSettledAsIfItHadReturned) {
    const Case& c = std::get<0>(GetParam());
    const Leave how = std::get<1>(GetParam());
    const auto next = static_cast<Next>(std::get<2>(GetParam()));

    set_up(c);
    run_outer(c.outer);
    const std::string reference_after_outer = positions();
    const int reference_result = run_next(next);
    const std::string reference = summary();

    set_up(c);
    ASSERT_TRUE(run_abandoned(c.outer, how)) << "the host was never called";
    // The position the operation moved before the callback stands.
    EXPECT_EQ(reference_after_outer, positions());
    if (next == Next::push_from_deeper && how == Leave::by_longjmp) {
        // Deeper than the abandoned call it may come from inside the
        // callback: refused, and the callback stays noted, until a call
        // from an outer frame settles it.
        EXPECT_EQ(0, run_next(next));
        EXPECT_EQ(1, library().callback_depth());
        EXPECT_EQ(reference_after_outer, positions());
        EXPECT_EQ(reference_result, run_next(Next::push));
    } else {
        EXPECT_EQ(reference_result, run_next(next));
    }
    EXPECT_EQ(reference, summary());
    expect_panel_agrees();
    expect_every_export_works();
}

INSTANTIATE_TEST_SUITE_P(Host, AbandonedCallbackTest,
                         ::testing::Combine(::testing::ValuesIn(cases),
                                            ::testing::Values(Leave::by_longjmp, Leave::by_exception),
                                            ::testing::Range(0, NEXT_COUNT)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Leave::by_longjmp ? "_longjmp_then_"
                                                                                  : "_exception_then_") +
                                    next_names[std::get<2>(info.param)];
                         });

using AbandonedNestedCallbackTest = EngineTest;

// A call from deep inside a running callback is still a call from inside
// it: the host's frames lie below the frame that called back, so nothing
// is settled.
TEST_F(AbandonedNestedCallbackTest, CallsFromDeepInsideARunningCallbackAreStillInside) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    int calls = 0;
    fake_host().inside = [&](const HostCall&) {
        ++calls;
        EXPECT_EQ(0, from_deeper(32, [] { return push(7, "N"); }));
        EXPECT_EQ(1, from_deeper(32, [] { return kiv_retrieve(7); }));
        EXPECT_EQ(1, library().callback_depth());
        EXPECT_EQ(MODE_RECORDED, history(7).mode) << "the running undo was settled";
    };
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ(1, calls);
    EXPECT_STATE(7, {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"});
}

// The host's RestoreProc asks for the snapshot again (kiv_retrieve), and the
// nested RestoreProc jumps out of both: both frames are settled.
TEST_F(AbandonedNestedCallbackTest, JumpOutOfANestedRestoreSettlesBoth) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    fake_host().inside = [](const HostCall&) {
        history(7).restore = leaving_restore;
        leaving_how = Leave::by_longjmp;
        kiv_retrieve(7);
    };
    left = false;
    if (setjmp(escape) == 0) kiv_undo(7);
    ASSERT_TRUE(left);
    fake_host().depth = 0;  // the jump skipped the fake host's own bookkeeping
    fake_host().inside = nullptr;
    EXPECT_EQ(1, kiv_can_backward(7));
    EXPECT_STATE(7, {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"});
    expect_panel_agrees();
    expect_every_export_works();
}

// The nested RestoreProc jumps back into the outer one, which returns: the
// outer operation finishes by itself and the nested frame is gone.
TEST_F(AbandonedNestedCallbackTest, JumpBackIntoTheOuterCallbackFinishesTheOuterCall) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    fake_host().inside = [](const HostCall&) {
        history(7).restore = leaving_restore;
        left = false;
        leaving_how = Leave::by_longjmp;
        if (setjmp(escape) == 0) kiv_retrieve(7);
        EXPECT_TRUE(left);
        EXPECT_EQ(2, library().callback_depth()) << "the nested frame is still noted";
    };
    EXPECT_EQ(1, kiv_undo(7));
    EXPECT_EQ(0, library().callback_depth());
    fake_host().inside = nullptr;
    EXPECT_STATE(7, {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"});
    expect_every_export_works();
}

}  // namespace
}  // namespace kiv::test
