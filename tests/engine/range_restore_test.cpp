// Range restores: once a file has a RestoreRangeProc, the host is handed
// what differs from the snapshot it shows, and its document, patched by
// every range, is the snapshot byte for byte.
#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

struct RangeCall {
    unsigned pos, removed, size, new_total;
};

// The host's document and what each range restore did to it.
struct RangeHost {
    std::string document;
    std::vector<RangeCall> calls;
    int answer = 1;
};

RangeHost& range_host() {
    static RangeHost host;
    return host;
}

int KIV_CALL apply_range(unsigned, const char*, unsigned pos, unsigned removed, const void* data, unsigned size,
                         unsigned new_total) {
    RangeHost& host = range_host();
    host.calls.push_back({pos, removed, size, new_total});
    if (!host.answer) return 0;
    const std::string bytes(static_cast<const char*>(data), size);
    if (removed == KIV_ALL) host.document = bytes;
    else host.document.replace(pos, removed, bytes);
    EXPECT_EQ(new_total, host.document.size());
    return 1;
}

std::string snapshot_bytes(unsigned id, int index) {
    const Snapshot& s = history(id).snapshots[static_cast<std::size_t>(index)];
    ContiguousBytes bytes = s.data.contiguous();
    return std::string(static_cast<const char*>(bytes.data), s.size());
}

class RangeRestoreTest : public EngineTest {
protected:
    // A 16 KiB document typed into at three places: pushes share its pieces.
    void SetUp() override {
        EngineTest::SetUp();
        range_host() = RangeHost();
        register_file(7);
        ASSERT_EQ(1, kiv_set_restore_range(7, apply_range));
        text_.assign(16 * 1024, '.');
        for (std::size_t i = 0; i < text_.size(); i += 61) text_[i] = static_cast<char>('a' + i % 26);
        push_text("Open");
        for (int k = 0; k < 12; ++k) {
            text_.insert(static_cast<std::size_t>(1000 + 5000 * (k % 3)), 1, static_cast<char>('A' + k));
            push_text("Typing");
        }
        range_host().document = text_;
        kiv_switch(7);
    }
    void push_text(const char* operation) { ASSERT_EQ(1, push_bytes(7, operation, text_)); }
    void expect_document_is_current() {
        EXPECT_EQ(snapshot_bytes(7, history(7).position), range_host().document);
    }
    std::string text_;
};

TEST_F(RangeRestoreTest, StepsHandOverOnlyWhatDiffers) {
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(1, kiv_backward(7));
        expect_document_is_current();
    }
    EXPECT_EQ(1, kiv_forward(7));
    expect_document_is_current();
    for (const RangeCall& call : range_host().calls) {
        EXPECT_NE(KIV_ALL, call.removed);
        EXPECT_LT(call.size + call.removed, 4096u) << "a keystroke's range, not the document";
    }
    EXPECT_TRUE(fake_host().calls.empty()) << "the RestoreProc is not called";
}

TEST_F(RangeRestoreTest, AClickFarBackAndEveryOtherRestore) {
    EXPECT_EQ(1, jump_to_row(0));
    expect_document_is_current();
    EXPECT_LT(range_host().calls.back().size, 12 * 1024u) << "from the first insertion to the last";
    EXPECT_EQ(1, kiv_undo(7));  // to the latest
    expect_document_is_current();
    EXPECT_EQ(1, kiv_undo(7));  // back to row 0
    expect_document_is_current();
    kiv_deletelast(7);
    expect_document_is_current();
}

TEST_F(RangeRestoreTest, RetrieveHandsOverTheWholeSnapshot) {
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_EQ(1, kiv_retrieve(7));
    const RangeCall& call = range_host().calls.back();
    EXPECT_EQ(0u, call.pos);
    EXPECT_EQ(KIV_ALL, call.removed);
    EXPECT_EQ(call.new_total, call.size);
    expect_document_is_current();
}

// A refused range leaves the host where it was: the next range is made
// against that, not against the refused snapshot.
TEST_F(RangeRestoreTest, ARefusalKeepsWhatTheHostShows) {
    range_host().answer = 0;
    EXPECT_EQ(0, jump_to_row(3));
    EXPECT_EQ(KIV_E_NONE, kiv_last_error()) << "a click is no call of the host's";
    EXPECT_EQ(text_, range_host().document);
    range_host().answer = 1;
    EXPECT_EQ(1, jump_to_row(5));
    expect_document_is_current();
}

// The snapshot the host shows stays referenced when its row goes.
TEST_F(RangeRestoreTest, TheShownSnapshotOutlivesItsRow) {
    ASSERT_EQ(1, jump_to_row(6));
    struct Only { int row; };
    Only only{6};
    auto row_is = [](void* context, int row) { return row == static_cast<Only*>(context)->row; };
    test::delete_rows_where(history(7).count(), row_is, &only);  // the current row: restores row 5
    expect_document_is_current();
    EXPECT_NE(KIV_ALL, range_host().calls.back().removed);
}

TEST_F(RangeRestoreTest, UnknownAfterAFailedPushSoTheNextIsWhole) {
    text_ += std::string(100, 't');  // a delta too large to share a slab: the block refused is its own
    fake_heap().fail_next = 1;
    EXPECT_EQ(0, push_bytes(7, "Typing", text_));
    range_host().document = text_;  // what the host shows, and kiv never got
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_EQ(KIV_ALL, range_host().calls.back().removed);
    expect_document_is_current();
}

TEST_F(RangeRestoreTest, NoRoomForTheRangeIsNoCall) {
    ASSERT_EQ(1, jump_to_row(0));
    const std::string shown = range_host().document;
    const std::size_t calls = range_host().calls.size();
    fake_heap().fail_next = 1;
    EXPECT_EQ(0, kiv_undo(7));  // to the latest: twelve scattered insertions span pieces
    EXPECT_EQ(KIV_E_OUT_OF_MEMORY, kiv_last_error());
    EXPECT_EQ(calls, range_host().calls.size());
    EXPECT_EQ(shown, range_host().document);
    ASSERT_EQ(1, kiv_backward(7));  // made against row 0, which the host still shows
    expect_document_is_current();
}

TEST_F(RangeRestoreTest, NullGoesBackToWholeSnapshots) {
    EXPECT_EQ(1, kiv_set_restore_range(7, nullptr));
    ASSERT_EQ(1, kiv_backward(7));
    ASSERT_EQ(1u, fake_host().calls.size());
    EXPECT_EQ(snapshot_bytes(7, history(7).position), fake_host().calls[0].data);
}

TEST_F(RangeRestoreTest, Refusals) {
    EXPECT_EQ(0, kiv_set_restore_range(9, apply_range));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    fake_host().inside = [](const HostCall&) {
        EXPECT_EQ(0, kiv_set_restore_range(7, nullptr));
        EXPECT_EQ(KIV_E_IN_CALLBACK, kiv_last_error());
    };
    EXPECT_EQ(1, kiv_set_restore_range(7, nullptr));
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_EQ(1u, fake_host().calls.size());
}


// A step made while the file had no restore callback moves the position and
// leaves the toggle on Undo; once a range restore is set, the Undo hides the
// newest snapshot and the Redo brings that one back, not the one after the
// position the Undo left.
TEST_F(EngineTest, RedoAfterAStepWithoutCallbackBringsTheNewestBack) {
    range_host() = RangeHost();
    register_file(8, DEFAULT_PATH, nullptr);
    ASSERT_EQ(1, push_bytes(8, "Open", "first line"));
    ASSERT_EQ(1, push_bytes(8, "Typing", "first line, second"));
    ASSERT_EQ(1, push_bytes(8, "Typing", "first line, second, third"));
    EXPECT_EQ(0, kiv_backward(8));
    EXPECT_EQ(KIV_E_NO_CALLBACK, kiv_last_error());
    ASSERT_EQ(1, kiv_set_restore_range(8, apply_range));
    range_host().document = "first line, second, third";

    EXPECT_EQ(UNDO_STATE_UNDO, kiv_undo_state(8));
    ASSERT_EQ(1, kiv_undo(8));
    EXPECT_EQ("first line", range_host().document);
    EXPECT_EQ(UNDO_STATE_REDO, kiv_undo_state(8));
    ASSERT_EQ(1, kiv_undo(8));
    EXPECT_EQ("first line, second, third", range_host().document);
    EXPECT_EQ(2, history(8).position);
    EXPECT_EQ(UNDO_STATE_UNDO, kiv_undo_state(8));
}

}  // namespace
}  // namespace kiv::test
