// The calls a host editor builds on, in kiv.dll as hosts load it: error
// codes, range restores, the listener and the state, the saved mark, rename,
// the panel in any window and Extract's size.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "heap_watch.h"
#include "kiv_fixture.h"
#include "panel_page.h"

namespace kiv_test {
namespace {

constexpr unsigned DOC = 7;

// The callbacks get no context pointer, so what they receive and how they answer lives in one
// global that SetUp resets for each test.
struct Host {
    std::string document;  // what the host shows, patched by every restore
    int answer = 1;
    int ranges = 0, wholes = 0;
    unsigned last_removed = 0, last_size = 0;
    std::string extracted;
    std::vector<KivState> heard;
    int (*inside)(const KivLibrary&) = nullptr;  // run inside the listener
    int inside_result = -1, inside_code = -1;
};
Host host;
const KivLibrary* loaded = nullptr;

// Takes the snapshot before answering, so the document changes even when the answer is 0.
int KIV_CALL restore(unsigned, const char*, const void* data, unsigned size) {
    host.document.assign(static_cast<const char*>(data), size);
    return host.answer;
}

// Replaces removed bytes at pos with the new data: on "abcd", pos 1, removed 2 and data "X" give
// "aXd", and new_total must be 3. A length that disagrees is answered with 0, as a refusal.
int KIV_CALL restore_range(unsigned, const char*, unsigned pos, unsigned removed, const void* data, unsigned size,
                           unsigned new_total) {
    // A refusal here leaves the document and the counters as they were.
    if (!host.answer) return 0;
    const std::string bytes(static_cast<const char*>(data), size);
    if (removed == KIV_ALL) {
        ++host.wholes;
        host.document = bytes;
    } else {
        ++host.ranges;
        host.document.replace(pos, removed, bytes);
    }
    host.last_removed = removed;
    host.last_size = size;
    return host.document.size() == new_total ? 1 : 0;
}

int KIV_CALL extract(unsigned, const char*, const void* data, int size) {
    host.extracted.assign(static_cast<const char*>(data), static_cast<unsigned>(size));
    return 1;
}

// Stores a copy of the state first, then runs the test's own call into kiv from within the
// callback. The error code is read at once, before another call can replace it.
void KIV_CALL listen(unsigned, const KivState* state) {
    host.heard.push_back(*state);
    if (host.inside) {
        host.inside_result = host.inside(*loaded);
        host.inside_code = loaded->last_error();
    }
}

struct Probe {
    const KivLibrary* kiv;
    int code;
};

// Reads the code on the thread that made the call, since ErrorCodes expects the owner's code to be
// unaffected by it.
DWORD WINAPI ask_from_another_thread(void* context) {
    auto* probe = static_cast<Probe*>(context);
    probe->kiv->can_forward(DOC);
    probe->code = probe->kiv->last_error();
    return 0;
}

class HostInterface : public FreshKiv {
protected:
    void SetUp() override {
        FreshKiv::SetUp();
        host = Host();
        loaded = &kiv;
        ASSERT_TRUE(kiv.init(0x0409, nullptr));
        kiv.initfile("C:\\docs\\a.txt", DOC, restore, extract);
    }
    // uninit has to run while the DLL is still mapped; the base class then unloads it and checks
    // that it is gone.
    void TearDown() override {
        kiv.uninit();
        FreshKiv::TearDown();
    }
    // kiv.push is given no length, so the text goes into a heap block of exactly its size. The
    // block is freed right after the call, so later restores depend on kiv having its own copy.
    int push(const std::string& text) {
        void* block = std::malloc(text.size());
        std::memcpy(block, text.data(), text.size());
        int pushed = kiv.push(DOC, "Typing", block);
        std::free(block);
        return pushed;
    }
    // Where keystroke k went: far enough apart that each lands in a piece of its own.
    static std::size_t typed_at(int k) { return 2000 + 700 * static_cast<std::size_t>(k); }
    // A 32 KiB document typed into: snapshots share their pieces.
    std::string typed(int keystrokes) {
        std::string text(32 * 1024, '-');
        for (std::size_t i = 0; i < text.size(); i += 50) text[i] = '\n';
        EXPECT_EQ(1, push(text));
        // Positions grow with k (2000, 2700, up to 29300 for k = 39), so an insertion never shifts
        // an earlier one. The result is keystrokes + 1 snapshots.
        for (int k = 0; k < keystrokes; ++k) {
            text.insert(typed_at(k), 1, 'x');
            EXPECT_EQ(1, push(text));
        }
        // A push does not hand the text back, so the host's copy is set here; range restores then
        // have the right bytes to patch.
        host.document = text;
        return text;
    }
};

TEST_F(HostInterface, ErrorCodes) {
    EXPECT_EQ(0, kiv.backward(99));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv.last_error());
    int on_stack = 0;
    EXPECT_EQ(0, kiv.push(DOC, "x", &on_stack));
    EXPECT_EQ(KIV_E_BAD_BLOCK, kiv.last_error());
    EXPECT_EQ(1, push("abc"));
    EXPECT_EQ(KIV_E_NONE, kiv.last_error());
    // With a single snapshot there is nothing before it to go to.
    EXPECT_EQ(0, kiv.backward(DOC));
    EXPECT_EQ(KIV_E_NOTHING_TO_DO, kiv.last_error());
    EXPECT_EQ(1, push("abcd"));
    host.answer = 0;
    // The step still returns 1 when the host refuses; only last_error tells of the refusal.
    EXPECT_EQ(1, kiv.backward(DOC));
    EXPECT_EQ(KIV_E_REFUSED, kiv.last_error());

    Probe probe{&kiv, -1};
    HANDLE thread = CreateThread(nullptr, 0, ask_from_another_thread, &probe, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(KIV_E_OTHER_THREAD, probe.code);
    EXPECT_EQ(KIV_E_REFUSED, kiv.last_error()) << "the owner's code stays";

    kiv.uninit();
    EXPECT_EQ(0, kiv.forward(DOC));
    EXPECT_EQ(KIV_E_NOT_STARTED, kiv.last_error());
}

TEST_F(HostInterface, RangeRestoresPatchTheHostsDocumentToEachSnapshot) {
    const std::string latest = typed(40);
    ASSERT_EQ(1, kiv.set_restore_range(DOC, restore_range));
    std::string expected = latest;
    // The newest insertion goes first, so typed_at(k) still points at its 'x' in the expected
    // text.
    for (int k = 39; k >= 30; --k) {
        ASSERT_EQ(1, kiv.backward(DOC));
        expected.erase(typed_at(k), 1);
        ASSERT_EQ(expected, host.document) << "step back to " << k;
        // A small range shows that the step did not send the whole 32 KiB.
        EXPECT_LT(host.last_size + host.last_removed, 4096u);
    }
    EXPECT_EQ(10, host.ranges);
    EXPECT_EQ(1, kiv.retrieve(DOC));
    EXPECT_EQ(1, host.wholes) << "kiv_retrieve hands over the whole snapshot";
    EXPECT_EQ(1, kiv.undo(DOC));  // to the latest
    EXPECT_EQ(latest, host.document);
    EXPECT_EQ(0, kiv.set_restore_range(99, restore_range));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv.last_error());
}

TEST_F(HostInterface, ARangeWithoutRoomIsNotHandedOver) {
    std::string latest = typed(40);
    ASSERT_EQ(1, kiv.set_restore_range(DOC, restore_range));
    for (int k = 0; k < 40; ++k) ASSERT_EQ(1, kiv.backward(DOC));
    const std::string first = host.document;
    ASSERT_TRUE(watch_kiv_heap(kiv.module.get()));
    // This must follow watch_kiv_heap, which sets the number of refusals back to zero.
    refuse_kiv_allocations(1);
    EXPECT_EQ(0, kiv.undo(DOC));  // to the latest: forty insertions, each in a piece, need a block
    EXPECT_EQ(KIV_E_OUT_OF_MEMORY, kiv.last_error());
    EXPECT_EQ(first, host.document);
    refuse_kiv_allocations(0);
    // The failed undo still counts as a move. Had it not, these two undos would go to the latest
    // snapshot and back to the first, and the last check would fail.
    EXPECT_EQ(1, kiv.undo(DOC));  // back to where the host is
    EXPECT_EQ(1, kiv.undo(DOC));  // and to the latest again
    EXPECT_EQ(latest, host.document);
}

TEST_F(HostInterface, TheListenerHearsEveryChangeOnce) {
    ASSERT_EQ(1, push("a"));
    // Set after the first push, so that only the second is heard: two snapshots, with the
    // zero-based position at 1.
    kiv.set_listener(listen);
    ASSERT_EQ(1, push("ab"));
    ASSERT_EQ(1u, host.heard.size());
    EXPECT_EQ(2u, host.heard[0].count);
    EXPECT_EQ(1, host.heard[0].position);
    EXPECT_EQ(UNDO_STATE_UNDO, host.heard[0].undo_state);
    kiv.can_backward(DOC);
    kiv.undo_state(DOC);
    kiv.retrieve(DOC);
    EXPECT_EQ(1u, host.heard.size()) << "queries are never heard";
    // Tries to mark the snapshot saved from inside the listener, which must fail with
    // KIV_E_IN_CALLBACK.
    host.inside = [](const KivLibrary& k) { return k.mark_saved(DOC); };
    ASSERT_EQ(1, kiv.backward(DOC));
    ASSERT_EQ(2u, host.heard.size());
    EXPECT_EQ(0, host.inside_result);
    EXPECT_EQ(KIV_E_IN_CALLBACK, host.inside_code);
    KivState state{};
    ASSERT_EQ(1, kiv.get_state(DOC, &state));
    EXPECT_EQ(0, state.position);
    EXPECT_EQ(1, state.can_forward);
    // The refused mark_saved must have left no mark behind.
    EXPECT_EQ(0, state.at_saved);
    EXPECT_EQ(0, kiv.get_state(DOC, nullptr));
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv.last_error());
}

TEST_F(HostInterface, TheSavedMarkThroughUndoAndTheRedoTail) {
    ASSERT_EQ(1, push("a"));
    ASSERT_EQ(1, push("ab"));
    ASSERT_EQ(1, kiv.mark_saved(DOC));
    KivState state{};
    kiv.get_state(DOC, &state);
    EXPECT_EQ(1, state.at_saved);
    // undo swaps between two places: the first call leaves the saved "ab" for "a", the second
    // returns to it.
    kiv.undo(DOC);
    kiv.get_state(DOC, &state);
    EXPECT_EQ(0, state.at_saved);
    kiv.undo(DOC);
    kiv.get_state(DOC, &state);
    EXPECT_EQ(1, state.at_saved);
    kiv.backward(DOC);
    ASSERT_EQ(1, push("ac"));  // the saved "ab" goes with the redo tail
    // Stepping back and forward ends on "ac", at the same index the saved "ab" had. The mark
    // belongs to the snapshot and not to the index, so at_saved must be 0.
    kiv.backward(DOC);
    kiv.forward(DOC);
    kiv.get_state(DOC, &state);
    EXPECT_EQ(0, state.at_saved);
    EXPECT_EQ(0, kiv.mark_saved(99));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv.last_error());
}

TEST_F(HostInterface, ThePanelInAnyWindowRenamedAndExtractingWhole) {
    HWND page = create_page();
    ASSERT_TRUE(page);
    EXPECT_EQ(nullptr, kiv.panel_create(nullptr));
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv.last_error());
    HWND panel = kiv.panel_create(page);
    ASSERT_TRUE(panel);
    EXPECT_EQ(page, GetParent(panel));
    MoveWindow(panel, 0, 0, 280, 180, TRUE);
    RECT list = {};
    GetWindowRect(GetDlgItem(panel, LIST_ID), &list);
    EXPECT_EQ(280, list.right - list.left) << "the list follows the panel's size";

    // The explicit length keeps the zero bytes; an extract that stopped at the first zero would
    // deliver only "a".
    const std::string with_zeros("a\0b\0c", 5);
    ASSERT_EQ(1, push(with_zeros));
    kiv.switch_to(DOC);
    EXPECT_EQ("a.txt", window_text(panel));
    ASSERT_EQ(1, kiv.renamefile(DOC, "C:\\docs\\b.txt"));
    EXPECT_EQ("b.txt", window_text(panel));
    press_button(panel, EXTRACT_ID);
    EXPECT_EQ(with_zeros, host.extracted);
    // Destroying the page takes the panel with it, before TearDown unloads the DLL that serves the
    // panel.
    DestroyWindow(page);
}

// The row travels in wParam and the column in iSubItem. The limit of 255 leaves the last element
// of the zeroed buffer as a terminator.
std::wstring wide_item_text(HWND list, int row, int column) {
    wchar_t text[256] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 255;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The tip the list shows for a row, asked as a Unicode list asks.
std::wstring wide_info_tip(HWND panel, int row) {
    // The preset text survives if the panel ignores the request, so a missing answer cannot pass
    // for the expected tip.
    wchar_t text[256] = L"the row's own text";
    NMLVGETINFOTIPW tip = {};
    tip.hdr = {GetDlgItem(panel, LIST_ID), static_cast<UINT_PTR>(LIST_ID), LVN_GETINFOTIPW};
    tip.pszText = text;
    tip.cchTextMax = 256;
    tip.iItem = row;
    SendMessageW(panel, WM_NOTIFY, LIST_ID, reinterpret_cast<LPARAM>(&tip));
    return text;
}

// The text the window holds, read without WM_GETTEXT: the panel's dialog
// procedure is ANSI, and the message would pass the text through the ANSI
// code page on its way out.
std::wstring wide_window_text(HWND window) {
    wchar_t text[256] = {};
    InternalGetWindowText(window, text, 255);
    return text;
}

// Paths and names beyond the ANSI code page reach the panel whole, and the
// row on disk carries its mark.
TEST_F(HostInterface, Utf8TextsAndTheSavedRowInThePanel) {
    HWND page = create_page();
    HWND panel = kiv.panel_create(page);
    ASSERT_TRUE(panel);
    // Comes before initfile and push, whose path and names are UTF-8 here.
    kiv.set_utf8(1);
    const unsigned id = 8;
    kiv.initfile("C:\\docs\\\xE6\x96\x87\xE4\xBB\xB6 \xCE\xB1.txt", id, restore, extract);  // 文件 α.txt
    void* block = std::malloc(2);
    std::memcpy(block, "a", 2);
    // The literal is split because a hex escape takes every hex digit after it, and the d of
    // "dition" is one.
    ASSERT_EQ(1, kiv.push(id, "\xC3\x89" "dition", block));  // Édition
    std::memcpy(block, "b", 2);
    ASSERT_EQ(1, kiv.push(id, "Typing", block));
    std::free(block);
    ASSERT_EQ(1, kiv.mark_saved(id));
    kiv.switch_to(id);
    pump_messages(50);
    HWND list = GetDlgItem(panel, LIST_ID);
    EXPECT_EQ(L"\u6587\u4EF6 \u03B1.txt", wide_window_text(panel));
    EXPECT_EQ(L"\u00C9dition", wide_item_text(list, 0, 2));
    EXPECT_EQ(L"Typing (saved)", wide_item_text(list, 1, 2));
    ASSERT_EQ(1, kiv.backward(id));
    // Marking the first snapshot must also take the mark off the second, so both rows are read
    // again.
    ASSERT_EQ(1, kiv.mark_saved(id));
    pump_messages(50);
    EXPECT_EQ(L"\u00C9dition (saved)", wide_item_text(list, 0, 2));
    EXPECT_EQ(L"Typing", wide_item_text(list, 1, 2)) << "one row is marked";
    // The 17 characters are the name (7), the line break (1) and "Recorded " (9); what follows is
    // not compared.
    EXPECT_EQ(L"\u00C9dition\nRecorded ", wide_info_tip(panel, 0).substr(0, 17)) << "the row's tip";
    DestroyWindow(page);
}

}  // namespace
}  // namespace kiv_test
