// Every export and panel command with the 32-bit address space used up, in a
// fresh thread that started the library: the first C++ exception on a thread
// needs memory for the thread's exception state, and a throw at that moment
// aborts the process. Each call must answer with its documented failure
// instead, and the library must work on once memory is back.
//
// While memory is gone nothing here may allocate: the results go into plain
// fields, and the checks come after the memory was given back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv_fixture.h"
#include "page_window.h"
#include "panel_page.h"
#include "temp_file.h"

namespace kiv_test {
namespace {

// Takes every byte of address space and of the C run-time's and the process
// heap's room there is, and gives it all back.
class AddressSpaceHog {
public:
    void exhaust() {
        for (SIZE_T size = SIZE_T(1) << 30; size >= 0x10000; size /= 2)
            while (regions_ < MAX_REGIONS) {
                void* region = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
                if (!region) break;
                region_[regions_++] = region;
            }
        // What the heaps hold in the room they already reserved.
        for (std::size_t size = 1 << 20; size >= sizeof(void*); size /= 2) {
            while (void* block = std::malloc(size)) chain(malloc_chain_, block);
            while (void* block = HeapAlloc(GetProcessHeap(), 0, size)) chain(heap_chain_, block);
        }
    }
    void release() {
        while (void* block = unchain(malloc_chain_)) std::free(block);
        while (void* block = unchain(heap_chain_)) HeapFree(GetProcessHeap(), 0, block);
        while (regions_) VirtualFree(region_[--regions_], 0, MEM_RELEASE);
    }

private:
    static void chain(void*& head, void* block) {
        *static_cast<void**>(block) = head;
        head = block;
    }
    static void* unchain(void*& head) {
        void* block = head;
        if (block) head = *static_cast<void**>(block);
        return block;
    }
    static constexpr std::size_t MAX_REGIONS = 70000;  // 4 GiB in 64 KiB regions
    void* region_[MAX_REGIONS] = {};
    std::size_t regions_ = 0;
    void* malloc_chain_ = nullptr;
    void* heap_chain_ = nullptr;
};

AddressSpaceHog hog;

// Panel commands: Windows needs memory of its own to deliver a message to
// the dialog, so memory goes once the message has reached it, in a
// procedure of the test's put in front of the dialog's.
WNDPROC dialog_procedure = nullptr;
UINT exhaust_at = 0;
LRESULT CALLBACK exhausting_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == exhaust_at) {
        exhaust_at = 0;
        hog.exhaust();
    }
    return CallWindowProcA(dialog_procedure, window, message, wParam, lParam);
}

// The host's callbacks only count while memory is gone.
int restores = 0, extracts = 0;
int KIV_CALL restore(unsigned, const char*, const void*, unsigned) { return ++restores, 1; }
int KIV_CALL extract(unsigned, const char*, const void*, int) { return ++extracts, 1; }

constexpr unsigned DOC = 1;
constexpr unsigned NEW_ID = 2;
constexpr unsigned EMPTY = 3;  // registered, never pushed: what kiv_load fills
constexpr int SNAPSHOTS = 8;  // the 9th push grows the history's list

// 4 KiB documents that differ in the middle: stored in pieces, so a restore
// needs a block made for it.
int push_doc(const KivLibrary& kiv, unsigned id, int n) {
    char* block = static_cast<char*>(std::malloc(4096));
    if (!block) return -1;
    std::memset(block, 'a' + n % 26, 4096);
    std::memset(block, '.', 1500);
    std::memset(block + 2600, '.', 1496);
    int result = kiv.push(id, "edit", block);
    std::free(block);
    return result;
}

struct Session {
    const KivLibrary* kiv;
    HWND page = nullptr;
    HWND panel = nullptr;
    char* block = nullptr;  // a document made before memory went
    char saved[MAX_PATH] = {};  // DOC's history, saved before memory went
    char fresh[MAX_PATH] = {};  // no file yet
};

// Whether the folder of path holds a file whose name starts with path's.
bool leftovers_of(const char* path) {
    std::string pattern = std::string(path) + "*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

constexpr int ANY = -99;  // a result that depends on what Windows can still do

struct Case {
    const char* name;
    bool stepped_back;      // whether the session stepped back once first
    int (*call)(Session&);  // made with memory gone; -1 where there is no result
    int result;             // the documented result then
    // After memory came back: what the call left, checked by the case.
    void (*check)(Session&);
    UINT message = 0;  // a panel command: memory goes when the dialog gets this message
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

int rows_of(const Session& s) { return static_cast<int>(list_rows(s.panel).size()); }
int ticked_row(const Session& s) {
    std::vector<ListRow> rows = list_rows(s.panel);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].ticked) return static_cast<int>(i);
    return -1;
}

constexpr int NEWEST = SNAPSHOTS - 1;

void nothing_changed(Session& s) {
    EXPECT_EQ(SNAPSHOTS, rows_of(s));
    EXPECT_EQ(NEWEST, ticked_row(s));
    EXPECT_EQ(UNDO_STATE_UNDO, s.kiv->undo_state(DOC));
}

// One row fewer, the mark on the one before, as if the host had refused it.
void newest_row_gone(Session& s) {
    EXPECT_EQ(SNAPSHOTS - 1, rows_of(s));
    EXPECT_EQ(NEWEST - 1, ticked_row(s));
}

const Case cases[] = {
    {"init_again", false, [](Session& s) { return s.kiv->init(0x0409, "Software\\kiv exhaustion") ? 1 : 0; }, 1,
     nothing_changed},
    {"initfile", false, [](Session& s) { s.kiv->initfile("C:\\new.txt", NEW_ID, restore, extract); return -1; },
     -1,
     [](Session& s) {
         EXPECT_EQ(0, push_doc(*s.kiv, NEW_ID, 0)) << "a file was registered after all";
         nothing_changed(s);
     }},
    // The 9th snapshot grows the history's list.
    {"push", false, [](Session& s) { return s.kiv->push(DOC, "ninth", s.block); }, 0,
     [](Session& s) {
         nothing_changed(s);
         EXPECT_EQ(1, s.kiv->push(DOC, "ninth", s.block));
     }},
    {"backward", false, [](Session& s) { return s.kiv->backward(DOC); }, 1,
     [](Session& s) { EXPECT_EQ(NEWEST - 1, ticked_row(s)); }},
    // A refused step forward: the position moved, the mark did not.
    {"forward", true, [](Session& s) { return s.kiv->forward(DOC); }, 0,
     [](Session& s) {
         EXPECT_EQ(NEWEST - 1, ticked_row(s));
         EXPECT_EQ(0, s.kiv->can_forward(DOC));
     }},
    {"undo", false, [](Session& s) { return s.kiv->undo(DOC); }, 1, newest_row_gone},
    {"retrieve", false, [](Session& s) { return s.kiv->retrieve(DOC); }, 0, nothing_changed},
    {"deletelast", false, [](Session& s) { s.kiv->deletelast(DOC); return -1; }, -1, newest_row_gone},
    {"can_backward", false, [](Session& s) { return s.kiv->can_backward(DOC); }, 1, nothing_changed},
    {"can_forward", true, [](Session& s) { return s.kiv->can_forward(DOC); }, 1, [](Session&) {}},
    {"undo_state", false, [](Session& s) { return s.kiv->undo_state(DOC); }, UNDO_STATE_UNDO, nothing_changed},
    {"switch", false, [](Session& s) { s.kiv->switch_to(DOC); return -1; }, -1, [](Session&) {}},
    {"tab_register", false, [](Session& s) { return s.kiv->tab_register(&register_tab); }, TAB_REGISTER_RESULT,
     nothing_changed},
    {"uninitfile", false, [](Session& s) { s.kiv->uninitfile(DOC); return -1; }, -1,
     [](Session& s) { EXPECT_EQ(0, s.kiv->can_backward(DOC)); }},
    {"uninit", false, [](Session& s) { s.kiv->uninit(); return -1; }, -1,
     [](Session& s) { EXPECT_EQ(0, s.kiv->can_backward(DOC)); }},
    // As if the host had refused the snapshot: the mark moved, 0.
    // Without memory Wine's list view does not find the check box under
    // the click, nor the selected rows: either nothing happens or, should
    // it reach kiv, the host's refusal.
    {"click", false, [](Session& s) { return static_cast<int>(click_check_box(s.panel, 2)); }, 0,
     [](Session& s) {
         int ticked = ticked_row(s);
         EXPECT_TRUE(ticked == 2 || ticked == NEWEST) << ticked;
     },
     WM_NOTIFY},
    {"delete_button", false,
     [](Session& s) {
         press_button(s.panel, DELETE_ID);
         return -1;
     },
     -1,
     [](Session& s) {
         if (rows_of(s) == SNAPSHOTS) nothing_changed(s);
         else newest_row_gone(s);
     },
     WM_COMMAND},
    {"extract", false, [](Session& s) { press_button(s.panel, EXTRACT_ID); return -1; }, -1,
     [](Session&) { EXPECT_EQ(0, extracts); }, WM_COMMAND},
    {"push_bytes", false, [](Session& s) { return s.kiv->push_bytes(DOC, "ninth", s.block, 4096); }, 0,
     [](Session& s) {
         nothing_changed(s);
         EXPECT_EQ(1, s.kiv->push_bytes(DOC, "ninth", s.block, 4096));
     }},
    {"push_edit", false, [](Session& s) { return s.kiv->push_edit(DOC, "ninth", 1500, 1, "z", 1); }, 0,
     // The host has the edit and kiv has not: the next edit needs the whole
     // document first.
     [](Session& s) {
         nothing_changed(s);
         EXPECT_EQ(0, s.kiv->push_edit(DOC, "ninth", 1500, 1, "z", 1));
         EXPECT_EQ(1, s.kiv->push_bytes(DOC, "ninth", s.block, 4096));
         EXPECT_EQ(1, s.kiv->push_edit(DOC, "tenth", 1500, 1, "y", 1));
     }},
    // A save either wrote a whole file or left none, not even its temporary one.
    {"save", false, [](Session& s) { return s.kiv->save(DOC, s.fresh); }, ANY,
     [](Session& s) {
         if (GetFileAttributesA(s.fresh) == INVALID_FILE_ATTRIBUTES) {
             EXPECT_FALSE(leftovers_of(s.fresh)) << "a save without memory left its temporary file";
             EXPECT_EQ(1, s.kiv->save(DOC, s.fresh));
         }
         EXPECT_EQ(1, s.kiv->load(EMPTY, s.fresh, s.block, 4096) != 0);
         nothing_changed(s);
         DeleteFileA(s.fresh);
     }},
    {"load", false, [](Session& s) { return s.kiv->load(EMPTY, s.saved, s.block, 4096); }, 0,
     [](Session& s) {
         EXPECT_EQ(0, s.kiv->can_backward(EMPTY)) << "a load without memory left rows";
         EXPECT_EQ(2, s.kiv->load(EMPTY, s.saved, s.block, 4096));
         nothing_changed(s);
     }},
    {"set_restore_range", false, [](Session& s) { return s.kiv->set_restore_range(DOC, nullptr); }, 1,
     nothing_changed},
    {"renamefile", false, [](Session& s) { return s.kiv->renamefile(DOC, "C:\\renamed.txt"); }, 1,
     nothing_changed},
    {"mark_saved", false, [](Session& s) { return s.kiv->mark_saved(DOC); }, 1,
     [](Session& s) {
         nothing_changed(s);
         KIV_State state{};
         EXPECT_EQ(1, s.kiv->get_state(DOC, &state));
         EXPECT_EQ(1, state.at_saved);
     }},
    {"get_state", false,
     [](Session& s) {
         KIV_State state{};
         return s.kiv->get_state(DOC, &state) == 1 && state.undo_state == UNDO_STATE_UNDO ? 1 : 0;
     },
     1, nothing_changed},
    {"set_listener", false, [](Session& s) { s.kiv->set_listener(nullptr); return -1; }, -1, nothing_changed},
    {"set_utf8", false, [](Session& s) { s.kiv->set_utf8(0); return -1; }, -1, nothing_changed},
    {"last_error", false, [](Session& s) { return s.kiv->last_error(); }, ANY, nothing_changed},
    {"version", false, [](Session& s) { return static_cast<int>(s.kiv->version()); }, KIV_VERSION,
     nothing_changed},
    {"panel_create_export", false,
     [](Session& s) {
         HWND panel = s.kiv->panel_create(s.page);
         if (panel) DestroyWindow(panel);
         return ANY;
     },
     ANY, [](Session&) {}},
    {"panel_create", false,
     [](Session& s) {
         HWND panel = tab_registration().create ? tab_registration().create(s.page) : nullptr;
         if (panel) DestroyWindow(panel);
         return ANY;
     },
     ANY, [](Session&) {}},
};

struct SessionRun {
    const Case* c;
    const KivLibrary* kiv;
    int result = -2;
    int restores = 0;
};

// The whole session on a thread of its own, which starts the library.
DWORD WINAPI run_session(void* parameter) {
    SessionRun& run = *static_cast<SessionRun*>(parameter);
    const KivLibrary& kiv = *run.kiv;
    Session s{&kiv};
    EXPECT_NE(nullptr, kiv.init(0x0409, "Software\\kiv exhaustion"));
    kiv.initfile("C:\\doc.txt", DOC, restore, extract);
    for (int n = 0; n < SNAPSHOTS; ++n) EXPECT_EQ(1, push_doc(kiv, DOC, n));
    kiv.initfile("C:\\empty.txt", EMPTY, restore, extract);
    // Made before memory goes.
    lstrcpynA(s.saved, temp_file("exhaustion-saved.kiv").c_str(), MAX_PATH);
    lstrcpynA(s.fresh, temp_file("exhaustion-fresh.kiv").c_str(), MAX_PATH);
    DeleteFileA(s.fresh);
    EXPECT_EQ(1, kiv.save(DOC, s.saved));
    // The frame and page belong to this thread, and go with it.
    static const char* page_class = win_test::register_page_class("kiv exhaustion page");
    HWND frame = win_test::create_frame(page_class, "kiv exhaustion", 40, 40, 320, 220);
    s.page = win_test::create_page(page_class, frame, 300, 200);
    s.panel = create_panel(kiv, s.page);
    EXPECT_NE(nullptr, s.panel);
    kiv.switch_to(DOC);
    if (run.c->stepped_back) {
        EXPECT_EQ(1, kiv.backward(DOC));
    }
    select_rows(s.panel, {NEWEST});
    s.block = static_cast<char*>(std::malloc(4096));
    std::memset(s.block, 'z', 4096);
    pump_messages(0);
    restores = extracts = 0;

    if (run.c->message) {
        dialog_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
            s.panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&exhausting_procedure)));
        exhaust_at = run.c->message;
    } else {
        hog.exhaust();
    }
    run.result = run.c->call(s);
    run.restores = restores;
    hog.release();
    if (run.c->message) SetWindowLongPtrA(s.panel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialog_procedure));

    pump_messages(0);
    run.c->check(s);
    DeleteFileA(s.saved);
    std::free(s.block);
    DestroyWindow(frame);
    kiv.uninit();
    return 0;
}

class Exhausted : public FreshKiv, public ::testing::WithParamInterface<Case> {};

TEST_P(Exhausted, AnswersTheDocumentedFailure) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit address space cannot be used up";
    SessionRun run{&GetParam(), &kiv};
    HANDLE thread = CreateThread(nullptr, 0, run_session, &run, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (GetParam().result != ANY) {
        EXPECT_EQ(GetParam().result, run.result);
    }
    EXPECT_EQ(0, run.restores) << "the host was called without memory for its snapshot";
}

INSTANTIATE_TEST_SUITE_P(Every, Exhausted, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv_test
