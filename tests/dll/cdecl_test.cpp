// The C calling convention across the boundary, both ways: every export
// leaves its arguments for the caller to remove, and kiv calls a __cdecl
// RestoreProc with its arguments in order.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "cdecl_call.h"
#include "kiv_fixture.h"
#include "recording_host.h"
#include "scratch_key.h"
#include "temp_file.h"

namespace kiv_test {
namespace {

// The tests on the CallingConvention fixture register this one id, and the RestoreCall records
// they compare must carry it back unchanged.
constexpr unsigned int FILE_ID = 0xFEDCBA98u;  // high bit set: passed as unsigned

class CallingConvention : public FreshKiv {
protected:
    void SetUp() override {
        // The skip returns from SetUp, so the base set-up does not run and neither does the test
        // body.
        if (!cdecl_probe_available()) GTEST_SKIP() << "needs 32-bit x86 and GNU assembly";
        FreshKiv::SetUp();
        // The list outlives a single test, so calls recorded by an earlier one would otherwise be
        // counted here.
        restore_calls().clear();
    }

    ScratchKey key_;
};

// Evaluates the call once, since a second evaluation would step the history twice, and then checks
// both the stack and EAX. The cast matches the unsigned result: an expected -1 would compare as
// 0xFFFFFFFF.
#define EXPECT_CDECL(call, expected_result)                               \
    do {                                                                  \
        CdeclCall made = (call);                                          \
        EXPECT_EQ(made.stack_error, 0) << #call " moved the stack";       \
        EXPECT_EQ(made.result, static_cast<std::uint32_t>(expected_result)) << #call; \
    } while (0)

struct TabOffer {
    int calls = 0;
    bool reserved_are_zero = false;
    bool has_create = false;
};
// offer_tab has no context argument to carry a result, so it reports through this global, which
// the test resets before the call it counts.
TabOffer tab_offer;

int KIV_CALL offer_tab(const char*, int reserved1, PanelCreateProc create, int reserved2,
                       int reserved3, HICON) {
    ++tab_offer.calls;
    tab_offer.reserved_are_zero = reserved1 == 0 && reserved2 == 0 && reserved3 == 0;
    tab_offer.has_create = create != nullptr;
    // An arbitrary value that tab_register must hand back to its caller, as the test checks.
    return 5;
}

int __cdecl cdecl_sum(int a, int b) { return a + b; }
int __stdcall stdcall_sum(int a, int b) { return a + b; }

// The probe itself must tell the two conventions apart.
TEST(CdeclProbe, SeesACalleeThatPopsItsArguments) {
    if (!cdecl_probe_available()) GTEST_SKIP() << "needs 32-bit x86 and GNU assembly";
    CdeclCall cdecl_call = call_cdecl(&cdecl_sum, 2, 3);
    EXPECT_EQ(cdecl_call.result, 5u);
    EXPECT_EQ(cdecl_call.stack_error, 0);
    // Two words are pushed, 8 bytes. The stdcall callee pops them itself, and the thunk then adds
    // the same 8 bytes to ESP before comparing, so the error is 8. After cdecl_sum that addition
    // cancels the pushes and leaves 0.
    CdeclCall stdcall_call = call_cdecl(&stdcall_sum, 2, 3);
    EXPECT_EQ(stdcall_call.result, 5u);
    EXPECT_EQ(stdcall_call.stack_error, 8);
}

TEST_F(CallingConvention, EveryExportLeavesTheStackToItsCaller) {
    HostBlock one = patterned_block(32, 1), two = patterned_block(64, 2);
    // The result is a pointer whose value is not known beforehand, so it is only compared with 0.
    CdeclCall started = call_cdecl(kiv.init, 0x0409, key_.host_key().c_str());
    EXPECT_EQ(started.stack_error, 0);
    ASSERT_NE(started.result, 0u);

    EXPECT_EQ(call_cdecl(kiv.initfile, "doc.txt", FILE_ID, &record_restore, nullptr).stack_error, 0);
    // The order matters: two pushes give backward a snapshot to return to, and backward in turn
    // gives forward one to go to.
    EXPECT_CDECL(call_cdecl(kiv.push, FILE_ID, "one", one.get()), 1);
    EXPECT_CDECL(call_cdecl(kiv.push, FILE_ID, "two", two.get()), 1);
    EXPECT_CDECL(call_cdecl(kiv.can_backward, FILE_ID), 1);
    EXPECT_CDECL(call_cdecl(kiv.backward, FILE_ID), 1);
    EXPECT_CDECL(call_cdecl(kiv.can_forward, FILE_ID), 1);
    EXPECT_CDECL(call_cdecl(kiv.forward, FILE_ID), 1);
    EXPECT_CDECL(call_cdecl(kiv.retrieve, FILE_ID), 1);
    EXPECT_EQ(call_cdecl(kiv.undo_state, FILE_ID).stack_error, 0);
    EXPECT_EQ(call_cdecl(kiv.undo, FILE_ID).stack_error, 0);
    EXPECT_EQ(call_cdecl(kiv.switch_to, FILE_ID).stack_error, 0);
    EXPECT_EQ(call_cdecl(kiv.deletelast, FILE_ID).stack_error, 0);
    // There is no result to compare here, so EAX means nothing and only the stack is checked.
    EXPECT_EQ(call_cdecl(kiv.uninitfile, FILE_ID).stack_error, 0);
    // Without a callback the answer is 0; the 5 expected below can therefore only come through
    // offer_tab.
    EXPECT_CDECL(call_cdecl(kiv.tab_register, nullptr), 0);
    tab_offer = TabOffer{};
    EXPECT_CDECL(call_cdecl(kiv.tab_register, &offer_tab), 5);
    EXPECT_EQ(tab_offer.calls, 1);
    EXPECT_TRUE(tab_offer.reserved_are_zero);
    EXPECT_TRUE(tab_offer.has_create);
    EXPECT_EQ(call_cdecl(kiv.uninit).stack_error, 0);
    EXPECT_FALSE(restore_calls().empty());
}

TEST_F(CallingConvention, RestoreProcReceivesIdOperationDataAndSize) {
    struct Step {
        const char* operation;
        std::size_t size;
    };
    // 70000 does not fit in 16 bits: a size cut to that width would arrive as 4464 and fail the
    // comparison.
    const Step steps[] = {{"first", 1}, {"second edit", 100}, {"third", 70000}};
    ASSERT_NE(kiv.init(0x0409, key_.host_key().c_str()), nullptr);
    kiv.initfile("doc.txt", FILE_ID, &record_restore, nullptr);
    for (unsigned i = 0; i < 3; ++i) {
        HostBlock block = patterned_block(steps[i].size, i);
        ASSERT_EQ(kiv.push(FILE_ID, steps[i].operation, block.get()), 1);
    }
    auto expected = [&](unsigned i) {
        return RestoreCall{FILE_ID, steps[i].operation, pattern(steps[i].size, i),
                           static_cast<unsigned>(steps[i].size)};
    };

    // Back and forth many times: an unbalanced stack would not survive it.
    const std::vector<RestoreCall> round_trip = {expected(1), expected(0), expected(1),
                                                 expected(2)};
    // Each round starts and ends on index 2: two steps back restore 1 and 0, two forward restore 1
    // and 2. The loop stops at the first failing round instead of repeating the same failure up to
    // 2000 times.
    for (int round = 0; round < 2000 && !HasFailure(); ++round) {
        EXPECT_CDECL(call_cdecl(kiv.backward, FILE_ID), 1);
        EXPECT_CDECL(call_cdecl(kiv.backward, FILE_ID), 1);
        EXPECT_CDECL(call_cdecl(kiv.forward, FILE_ID), 1);
        EXPECT_CDECL(call_cdecl(kiv.forward, FILE_ID), 1);
        EXPECT_EQ(restore_calls(), round_trip) << "round " << round;
        // Leaves only the next round's four calls to compare with round_trip.
        restore_calls().clear();
    }
    kiv.uninit();
}

// A 32-bit Windows caller promises a 4-byte aligned stack only: kiv's own
// SSE code (the checksums and hashes of saved histories among it) must not
// fault on the other three alignments.
TEST_F(CallingConvention, ExportsRunOnAStackAlignedTo4BytesOnly) {
    const std::string path = temp_file("skewed.kiv");
    const std::vector<unsigned char> one = pattern(65536, 1), two = pattern(65536, 2);
    // Skew 0 is left out because call_cdecl already makes its calls at that alignment.
    for (std::uint32_t skew : {4u, 8u, 12u}) {
        SCOPED_TRACE("skew " + std::to_string(skew));
        EXPECT_NE(call_cdecl_skewed(skew, kiv.init, 0x0409, key_.host_key().c_str()).result, 0u);
        call_cdecl_skewed(skew, kiv.initfile, "doc.txt", FILE_ID, &record_restore, nullptr);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.push_bytes, FILE_ID, "one", one.data(), one.size()), 1);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.push_bytes, FILE_ID, "two", two.data(), two.size()), 1);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.push_edit, FILE_ID, "three", 100, 1, "x", 1), 1);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.backward, FILE_ID), 1);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.save, FILE_ID, path.c_str()), 1);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.push_edit, FILE_ID, "four", 200, 1, "y", 1), 1);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.save, FILE_ID, path.c_str()), 1);  // appended
        call_cdecl_skewed(skew, kiv.uninitfile, FILE_ID);
        // Registering the id afresh means that the rows found after the load come from the file,
        // not from the pushes above.
        call_cdecl_skewed(skew, kiv.initfile, "doc.txt", FILE_ID, &record_restore, nullptr);
        // The document passed is two as it was before the edit "four", which the second save
        // followed. The load must still return 2 and leave a snapshot for retrieve.
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.load, FILE_ID, path.c_str(), two.data(), two.size()), 2);
        EXPECT_CDECL(call_cdecl_skewed(skew, kiv.retrieve, FILE_ID), 1);
        call_cdecl_skewed(skew, kiv.uninit);
        // Each skew repeats the whole sequence, and its first save must not find the file of the
        // skew before.
        DeleteFileA(path.c_str());
    }
}

}  // namespace
}  // namespace kiv_test
