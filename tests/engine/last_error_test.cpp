// kiv_last_error: every export says why it returned 0 or did nothing, and
// answers 0 after a call that succeeded.
#include <thread>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

// Makes exported calls fail in many ways and checks the code that kiv_last_error then gives. The
// table pairs a small function with its expected result and code; LastErrorTest runs it on a
// freshly prepared file 7, reads the code twice and then makes a successful call to see it
// cleared. The separate tests cover what a table row can't: a stopped library, calls from inside a
// callback, panel commands and other threads. The code belongs to the latest host call, so it has
// to be read before another export is called.
struct FailingCall {
    const char* name;
    int (*make)();  // the call, on "A B C" (file 7) stepped back to A
    // For exports without a result the function returns -1 itself, so the comparison holds
    // trivially and just the code is tested.
    int result;
    int code;
};

void PrintTo(const FailingCall& c, std::ostream* out) { *out << c.name; }

// Its address is a valid pointer but no block of the fake heap. It lives at namespace scope
// because the table's functions capture nothing.
int unknown_block = 0;

// Some entries leave the host refusing or register file 8 as well; the test body sets the host's
// answer back before its successful call.
const FailingCall failing_calls[] = {
    {"push_of_null", [] { return kiv_push(7, "N", nullptr); }, 0, KIV_E_BAD_ARGUMENT},
    {"push_of_a_foreign_block", [] { return kiv_push(7, "N", &unknown_block); }, 0, KIV_E_BAD_BLOCK},
    {"push_to_an_unknown_id", [] { return push(9, "N"); }, 0, KIV_E_UNKNOWN_ID},
    {"backward_at_the_oldest", [] { return kiv_backward(7); }, 0, KIV_E_NOTHING_TO_DO},
    {"forward_refused", [] { fake_host().answer = 0; return kiv_forward(7); }, 0, KIV_E_REFUSED},
    {"undo_refused", [] { fake_host().answer = 0; return kiv_undo(7); }, 0, KIV_E_REFUSED},
    {"retrieve_refused", [] { fake_host().answer = 0; return kiv_retrieve(7); }, 0, KIV_E_REFUSED},
    {"can_forward_of_an_unknown_id", [] { return kiv_can_forward(9); }, 0, KIV_E_UNKNOWN_ID},
    {"undo_state_of_an_unknown_id", [] { return kiv_undo_state(9); }, UNDO_STATE_NONE, KIV_E_UNKNOWN_ID},
    {"switch_to_an_unknown_id", [] { kiv_switch(9); return -1; }, -1, KIV_E_UNKNOWN_ID},
    {"uninitfile_of_an_unknown_id", [] { kiv_uninitfile(9); return -1; }, -1, KIV_E_UNKNOWN_ID},
    {"deletelast_of_one_snapshot", [] { register_file(8); push(8, "X"); kiv_deletelast(8); return -1; }, -1,
     KIV_E_NOTHING_TO_DO},
    {"forward_without_restore",
     [] { register_file(8, DEFAULT_PATH, nullptr); record(8, "X Y"); kiv_backward(8); return kiv_forward(8); }, 0,
     KIV_E_NO_CALLBACK},
    {"push_without_room", [] { fake_heap().fail_next = 1; return push(7, "N"); }, 0, KIV_E_OUT_OF_MEMORY},
    {"forward_without_room_for_the_snapshot",
     [] {
         // The two documents are 3072 bytes long and differ at byte 1500 alone, so the second can
         // share most of the first.
         std::string big(3 * 1024, 'a');
         push_bytes(7, "N", big);
         big[1500] = 'b';
         push_bytes(7, "O", big);  // held in pieces: a restore needs a block
         kiv_backward(7);
         // Armed after the step back, so that the failure hits the block the forward restore needs
         // and not an earlier allocation.
         fake_heap().fail_next = 1;
         return kiv_forward(7);
     },
     0, KIV_E_OUT_OF_MEMORY},
};

class LastErrorTest : public EngineTest, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(LastErrorTest, SaysWhyAndASuccessClearsIt) {
    const FailingCall& c = GetParam();
    prepare(7, "A B C", 0, MODE_STEPPED);
    EXPECT_EQ(c.result, c.make());
    EXPECT_EQ(c.code, kiv_last_error());
    EXPECT_EQ(c.code, kiv_last_error()) << "asking changes nothing";
    // Entries that made the host refuse would otherwise make this retrieve fail too.
    fake_host().answer = 1;
    EXPECT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ(KIV_E_NONE, kiv_last_error());
}

INSTANTIATE_TEST_SUITE_P(Calls, LastErrorTest, ::testing::ValuesIn(failing_calls),
                         [](const auto& info) { return std::string(info.param.name); });

using LastErrorCases = EngineTest;

TEST_F(LastErrorCases, NotStartedForEveryCall) {
    kiv_uninit();
    EXPECT_EQ(KIV_E_NONE, kiv_last_error());
    // The first kiv_uninit stopped a running library and succeeded; this one finds it stopped and
    // says so.
    kiv_uninit();
    EXPECT_EQ(KIV_E_NOT_STARTED, kiv_last_error());
    kiv_initfile("C:\\a.txt", 7, host_restore, host_extract);
    EXPECT_EQ(KIV_E_NOT_STARTED, kiv_last_error());
    EXPECT_EQ(0, kiv_backward(7));
    EXPECT_EQ(KIV_E_NOT_STARTED, kiv_last_error());
    EXPECT_EQ(0, kiv_undo_state(7));
    EXPECT_EQ(KIV_E_NOT_STARTED, kiv_last_error());
    kiv_init(0, nullptr);
    EXPECT_EQ(KIV_E_NONE, kiv_last_error());
}

TEST_F(LastErrorCases, ACallbackKeepsTheOuterCallsCode) {
    prepare(7, "A B C", 2, MODE_STEPPED);
    // -1 is no code the test expects, so it would show that the callback never ran.
    int inside = -1;
    fake_host().inside = [&](const HostCall&) {
        push(7, "X");
        inside = kiv_last_error();
    };
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ(KIV_E_IN_CALLBACK, inside);
    EXPECT_EQ(KIV_E_NONE, kiv_last_error());
}

TEST_F(LastErrorCases, ARefusedBackwardStepStandsAndSaysSo) {
    prepare(7, "A B C", 2, MODE_STEPPED);
    fake_host().answer = 0;
    // Unlike a refused forward step, which returns 0, this returns 1 and the position stays moved
    // from 2 to 1. The code is the one sign of the refusal.
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ(1, history(7).position);
    EXPECT_EQ(KIV_E_REFUSED, kiv_last_error());
}

TEST_F(LastErrorCases, APanelCommandLeavesTheHostsCode) {
    prepare(7, "A B C", 0, MODE_STEPPED);
    EXPECT_EQ(0, kiv_backward(7));
    fake_host().answer = 0;
    // The click is refused by the host, yet the code must remain that of the kiv_backward above,
    // since a panel command isn't a call the host made.
    EXPECT_EQ(0, jump_to_row(2));
    EXPECT_EQ(KIV_E_NOTHING_TO_DO, kiv_last_error());
}

TEST_F(LastErrorCases, OtherThreadsAreToldSoAndLeaveTheOwnersCode) {
    prepare(7, "A B C", 0, MODE_STEPPED);
    EXPECT_EQ(0, kiv_backward(7));
    int seen = -1;
    std::thread([&] {
        kiv_can_forward(7);
        seen = kiv_last_error();
    }).join();
    // The join comes first, so seen is written before it is read here.
    EXPECT_EQ(KIV_E_OTHER_THREAD, seen);
    EXPECT_EQ(KIV_E_NOTHING_TO_DO, kiv_last_error());
}

}  // namespace
}  // namespace kiv::test
