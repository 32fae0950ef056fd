// What a long session leaves behind. After thousands of pushes of varied
// sizes over several files, steps, toggles, deletions, re-registrations and
// the panel's commands, kiv_uninit must return the C run-time heap to the
// blocks it held before kiv_init, none of them kiv's; and hovering, pressing
// and painting the flat buttons must keep no brush or device context.
//
// The heap is counted twice: by msvcrt's own heap walk, which sees the whole
// process, and through kiv's imports of malloc and free, which tell kiv's
// blocks apart. Nothing in the session allocates on the host's side across
// the measurement; what Wine and the test framework create on first use is
// made by a shorter session of the same kind beforehand.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heap_watch.h"
#include "kiv_fixture.h"
#include "panel_page.h"
#include "scratch_key.h"
#include "window_watch.h"

namespace kiv_test {
namespace {

constexpr unsigned short ENGLISH = 0x0409;
constexpr unsigned int FILES = 5;

// The state of one session, all of it static so that none of it is a heap block.
struct Session {
    unsigned long random = 12345;
    long restores = 0;
    long extracts = 0;
    long damaged = 0;       // restored or extracted data that is not what was pushed
    bool refuse = false;    // the host refuses the next restore
    long pushes = 0;
    long pushed_bytes = 0;
    long refused_pushes = 0;
    long commands = 0;      // panel messages sent
    long reopened = 0;      // files closed and registered again
    int recorded[FILES + 1] = {};  // pushes since each file was registered
    int longest = 400;             // pushes after which the host reopens a file
};
Session session;

unsigned next(unsigned bound) {
    session.random = session.random * 1103515245u + 12345u;
    return static_cast<unsigned>((session.random >> 8) % bound);
}

// A block's first four bytes are its seed, the rest follows from it.
unsigned char byte_at(unsigned seed, std::size_t i) {
    return static_cast<unsigned char>((seed + i * 7) & 0xFF);
}

bool intact(const void* data, std::size_t size) {
    if (!data || size < 4) return size > 0 && data != nullptr;
    auto bytes = static_cast<const unsigned char*>(data);
    unsigned seed;
    std::memcpy(&seed, bytes, sizeof seed);
    for (std::size_t i = 4; i < size; ++i)
        if (bytes[i] != byte_at(seed, i)) return false;
    return true;
}

int KIV_CALL restore(unsigned int, const char*, const void* data, unsigned int size) {
    ++session.restores;
    if (!intact(data, size)) ++session.damaged;
    if (session.refuse) {
        session.refuse = false;
        return 0;
    }
    return 1;
}

int KIV_CALL extract(unsigned int, const char*, const void* data, int) {
    ++session.extracts;
    if (!data) ++session.damaged;
    return 1;
}

// Mostly small blocks, now and then a large one.
std::size_t block_size() {
    switch (next(10)) {
    case 0: return 1 + next(3);
    case 1: return 16384 + next(49152);
    case 2:
    case 3: return 4096 + next(28672);
    default: return 4 + next(2000);
    }
}

int push_block(const KivLibrary& kiv, unsigned int id, const char* operation) {
    std::size_t size = block_size();
    auto block = static_cast<unsigned char*>(std::malloc(size));
    unsigned seed = next(1u << 30);
    for (std::size_t i = 0; i < size; ++i) block[i] = byte_at(seed, i);
    if (size >= 4) std::memcpy(block, &seed, sizeof seed);
    int recorded = kiv.push(id, operation, block);
    std::free(block);
    if (recorded) {
        ++session.pushes;
        session.pushed_bytes += static_cast<long>(size);
    }
    return recorded;
}

int rows_of(HWND panel) {
    return static_cast<int>(SendMessageA(GetDlgItem(panel, LIST_ID), LVM_GETITEMCOUNT, 0, 0));
}

void deselect_all(HWND panel) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    SendMessageA(GetDlgItem(panel, LIST_ID), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&item));
}

// One of the panel's commands, as the user gives it.
void panel_command(HWND panel) {
    if (!panel) return;
    ++session.commands;
    int rows = rows_of(panel);
    switch (next(4)) {
    case 0:
        if (rows) click_check_box(panel, static_cast<int>(next(static_cast<unsigned>(rows))));
        break;
    case 1:
        if (rows > 1) {
            select_rows(panel, {static_cast<int>(next(static_cast<unsigned>(rows)))});
            if (next(2)) select_rows(panel, {static_cast<int>(next(static_cast<unsigned>(rows)))});
            press_button(panel, DELETE_ID);
            deselect_all(panel);
        }
        break;
    case 2: press_button(panel, EXTRACT_ID); break;
    default: {
        HWND button = GetDlgItem(panel, next(2) ? DELETE_ID : EXTRACT_ID);
        SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        InvalidateRect(button, nullptr, TRUE);
        UpdateWindow(button);
        break;
    }
    }
}

void register_all(const KivLibrary& kiv) {
    static const char* const paths[FILES] = {"C:\\docs\\one.txt", "C:\\docs\\two.txt",
                                             "D:\\work\\three.c", "four", "C:\\five\\"};
    for (unsigned int id = 1; id <= FILES; ++id) kiv.initfile(paths[id - 1], id, restore, extract);
}

void reopen(const KivLibrary& kiv, unsigned int id) {
    kiv.uninitfile(id);
    kiv.initfile("C:\\docs\\again.txt", id, restore, extract);
    session.recorded[id] = 0;
    ++session.reopened;
}

// One of the host's or the user's calls, picked at random.
void step(const KivLibrary& kiv, const std::string& host_key, HWND panel) {
    static const char long_name[] =
        "an operation name that is longer than the seventy-nine bytes a snapshot keeps of it";
    unsigned int id = 1 + next(FILES);
    unsigned choice = next(100);
    if (choice < 55) {
        push_block(kiv, id, choice == 0 ? nullptr : choice == 1 ? long_name : "typing");
        if (++session.recorded[id] > session.longest) reopen(kiv, id);
    } else if (choice < 63) {
        kiv.backward(id);
    } else if (choice < 70) {
        session.refuse = next(4) == 0;
        kiv.forward(id);
        session.refuse = false;
    } else if (choice < 78) {
        kiv.undo(id);
    } else if (choice < 81) {
        kiv.deletelast(id);
    } else if (choice < 85) {
        kiv.switch_to(next(FILES + 1));  // 0 and every file
    } else if (choice < 93) {
        panel_command(panel);
    } else if (choice < 95) {
        kiv.retrieve(id);
        kiv.can_backward(id);
        kiv.can_forward(id);
        kiv.undo_state(id);
    } else if (choice < 96) {
        reopen(kiv, id);
    } else if (choice < 97) {
        unsigned char stack_block[32] = {};
        if (kiv.push(id, "foreign", stack_block) == 0) ++session.refused_pushes;
    } else if (choice < 98) {
        // A repeated start keeps the list and opens the key again.
        ASSERT_NE(kiv.init(ENGLISH, host_key.c_str()), nullptr);
    } else {
        pump_messages(0);
    }
}

// The session: first the host alone, then with the panel, which half way
// through a second panel replaces. The pages are for end_session to destroy.
void run_session(const KivLibrary& kiv, const std::string& host_key, int steps_alone,
                 int steps_with_panel, HWND (&pages)[2]) {
    ASSERT_NE(kiv.init(ENGLISH, host_key.c_str()), nullptr);
    register_all(kiv);
    for (int i = 0; i < steps_alone; ++i) {
        step(kiv, host_key, nullptr);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    pages[0] = create_page();
    HWND panel = create_panel(kiv, pages[0]);
    ASSERT_NE(panel, nullptr);
    kiv.switch_to(1);
    // Under Wine every push costs the list view work for each of its rows,
    // so with the panel the files stay shorter.
    session.longest = 60;
    for (int i = 0; i < steps_with_panel; ++i) {
        step(kiv, host_key, panel);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        if (i == steps_with_panel / 2) {
            pages[1] = create_page();
            HWND second = create_panel(kiv, pages[1]);
            ASSERT_NE(second, nullptr);
            DestroyWindow(pages[0]);
            pages[0] = nullptr;
            panel = second;
            kiv.switch_to(1);
        }
    }
    pump_messages(0);
}

// The host closes its tab page, records some more and stops the library,
// which then holds at least pushes_before_uninit snapshots.
void end_session(const KivLibrary& kiv, HWND (&pages)[2], int pushes_before_uninit) {
    for (HWND& page : pages) {
        if (page) DestroyWindow(page);
        page = nullptr;
    }
    pump_messages(0);
    for (int i = 0; i < pushes_before_uninit; ++i) push_block(kiv, 1 + i % FILES, "typing");
    kiv.uninit();
}

class Leak : public FreshKiv {
protected:
    void reload() {
        ASSERT_TRUE(unload_kiv(kiv));
        std::string error;
        ASSERT_TRUE(load_kiv(kiv, error)) << error;
        watch();
    }
    void watch() {
        ASSERT_TRUE(watch_kiv_heap(kiv.module.get()));
        ASSERT_TRUE(watch_kiv_windows(kiv.module.get()));
    }

    ScratchKey key_;
};

TEST_F(Leak, TheCountsSeeKivsBlocksAndCalls) {
    watch();
    ASSERT_NE(kiv.init(ENGLISH, key_.host_key().c_str()), nullptr);
    register_all(kiv);
    HWND page = create_page();
    ASSERT_NE(create_panel(kiv, page), nullptr);
    kiv.switch_to(1);
    kiv_window_calls() = KivWindowCalls{};
    ASSERT_EQ(push_block(kiv, 1, "typing"), 1);
    EXPECT_GT(kiv_window_calls().window_calls(), 0) << "the row went to the list unseen";
    EXPECT_GE(kiv_allocations().live_blocks, 2) << "the list and the snapshot's copy";
    EXPECT_GE(kiv_blocks_in_crt_heap(), 2) << "the heap walk does not find kiv's blocks";
    EXPECT_TRUE(crt_heap_in_use() == crt_heap_walked()) << "the two heap walks disagree";
    DestroyWindow(page);
    kiv.uninit();
    EXPECT_EQ(kiv_allocations().live_blocks, 0);
    EXPECT_EQ(kiv_blocks_in_crt_heap(), 0);
}

TEST_F(Leak, LongSessionLeavesTheHeapAsItFoundIt) {
    HWND pages[2] = {};
    // First use of everything, on the host's side and Wine's.
    watch();
    run_session(kiv, key_.host_key(), 300, 300, pages);
    end_session(kiv, pages, 100);
    ASSERT_FALSE(HasFatalFailure());
    reload();
    ASSERT_FALSE(HasFatalFailure());
    session = Session{};

    const HeapUse before = crt_heap_in_use();
    const HeapUse before_walk = crt_heap_walked();
    run_session(kiv, key_.host_key(), 7000, 3000, pages);
    ASSERT_FALSE(HasFatalFailure());
    end_session(kiv, pages, 1500);
    const HeapUse after = crt_heap_in_use();
    const HeapUse after_walk = crt_heap_walked();

    const KivAllocations& blocks = kiv_allocations();
    std::printf("session: %ld pushes (%ld bytes), %ld refused foreign blocks, %ld restores, "
                "%ld extracts, %ld panel commands, %ld files reopened\n",
                session.pushes, session.pushed_bytes, session.refused_pushes, session.restores,
                session.extracts, session.commands, session.reopened);
    std::printf("kiv's blocks: %ld allocated, %ld freed, at most %ld blocks / %lld bytes at "
                "once\n",
                blocks.allocations, blocks.frees, blocks.peak_blocks, blocks.peak_bytes);
    std::printf("CRT heap: %ld blocks / %lld bytes before kiv_init, %ld / %lld after "
                "kiv_uninit\n",
                before.blocks, before.bytes, after.blocks, after.bytes);

    EXPECT_GT(session.pushes, 4000);
    EXPECT_GT(blocks.peak_blocks, 1500) << "kiv_uninit had too little to free";
    EXPECT_EQ(session.damaged, 0) << "restored or extracted data differs from what was pushed";
    EXPECT_FALSE(blocks.overflow);
    EXPECT_EQ(blocks.live_blocks, 0) << "kiv's blocks left after kiv_uninit";
    EXPECT_EQ(blocks.live_bytes, 0);
    EXPECT_EQ(kiv_blocks_in_crt_heap(), 0);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_TRUE(after_walk == before_walk);
    EXPECT_EQ(kiv_window_calls().live_brushes(), 0);
    EXPECT_EQ(kiv_window_calls().dcs_taken, kiv_window_calls().dcs_released);
}

// kiv's static C++ run-time takes an emergency exception pool from the shared
// heap at load (18,944 bytes in a 32-bit build); a host that unloads and
// reloads kiv.dll must get it back each time.
TEST_F(Leak, UnloadingGivesBackWhatLoadingTook) {
    ASSERT_TRUE(unload_kiv(kiv));
    const HeapUse before_load = crt_heap_in_use();
    std::string error;
    ASSERT_TRUE(load_kiv(kiv, error)) << error;
    const HeapUse loaded = crt_heap_in_use();
    ASSERT_TRUE(unload_kiv(kiv));
    const HeapUse unloaded = crt_heap_in_use();
    std::printf("CRT heap: %ld blocks / %lld bytes before loading kiv.dll, %ld / %lld loaded, "
                "%ld / %lld unloaded\n",
                before_load.blocks, before_load.bytes, loaded.blocks, loaded.bytes,
                unloaded.blocks, unloaded.bytes);
    EXPECT_TRUE(unloaded == before_load);
    ASSERT_TRUE(load_kiv(kiv, error)) << error;  // for the fixture's own unload
}

// Hovering is driven by a fake cursor position that only kiv sees, so the
// real cursor, which every process on the display shares, stays put.
class FlatButtonObjects : public Leak {
protected:
    void SetUp() override {
        Leak::SetUp();
        if (HasFatalFailure()) return;
        watch();
        ASSERT_NE(kiv.init(ENGLISH, key_.host_key().c_str()), nullptr);
        page_ = create_page();
        panel_ = create_panel(kiv, page_);
        ASSERT_NE(panel_, nullptr);
        pump_messages(30);
    }
    void TearDown() override {
        fake_cursor(nullptr);
        if (page_) DestroyWindow(page_);
        if (kiv.uninit) kiv.uninit();
        Leak::TearDown();
    }

    // Over the button until the timer has drawn the raised frame, then off
    // it until the timer has stopped and the rest look is painted; then
    // pressed, released and repainted.
    void cycle(HWND button) {
        RECT rect = {};
        GetWindowRect(button, &rect);
        POINT over = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        POINT away = {0, 0};
        KivWindowCalls& calls = kiv_window_calls();

        int drawn = calls.dcs_taken;
        fake_cursor(&over);
        SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        ASSERT_TRUE(pump_until([&] { return calls.dcs_taken > drawn + 1; })) << "no hover frame";
        int reads = calls.cursor_reads;
        int painted = calls.paints_begun;
        fake_cursor(&away);
        // The first tick that finds the cursor away stops the timer and
        // asks for the rest look.
        ASSERT_TRUE(pump_until([&] { return calls.cursor_reads > reads && calls.paints_begun > painted; }))
            << "the hover did not end in the rest look";
        EXPECT_FALSE(KillTimer(button, 1)) << "the hover timer outlived the hover";

        SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        UpdateWindow(button);
        SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        UpdateWindow(button);
        InvalidateRect(button, nullptr, TRUE);
        UpdateWindow(button);
    }

    HWND page_ = nullptr;
    HWND panel_ = nullptr;
};

TEST_F(FlatButtonObjects, RepeatedHoverAndPaintKeepNone) {
    HWND buttons[2] = {GetDlgItem(panel_, DELETE_ID), GetDlgItem(panel_, EXTRACT_ID)};
    for (HWND button : buttons) cycle(button);  // first use
    ASSERT_FALSE(HasFatalFailure());

    HANDLE process = GetCurrentProcess();
    const DWORD gdi_before = GetGuiResources(process, GR_GDIOBJECTS);
    const DWORD user_before = GetGuiResources(process, GR_USEROBJECTS);
    kiv_window_calls() = KivWindowCalls{};
    const long allocations_before = kiv_allocations().allocations;
    constexpr int CYCLES = 40;
    for (int i = 0; i < CYCLES; ++i)
        for (HWND button : buttons) {
            cycle(button);
            ASSERT_FALSE(HasFatalFailure());
        }
    const DWORD gdi_after = GetGuiResources(process, GR_GDIOBJECTS);
    const DWORD user_after = GetGuiResources(process, GR_USEROBJECTS);

    const KivWindowCalls& calls = kiv_window_calls();
    std::printf("%d hover cycles: %d brushes created and %d deleted, %d DCs taken and %d "
                "released, %d paints; GDI objects %lu -> %lu, USER objects %lu -> %lu\n",
                2 * CYCLES, calls.brushes_created, calls.brushes_deleted, calls.dcs_taken,
                calls.dcs_released, calls.paints_begun, gdi_before, gdi_after, user_before,
                user_after);
    EXPECT_GE(calls.dcs_taken, 2 * 2 * CYCLES) << "the hover frame was drawn too seldom";
    EXPECT_GE(calls.brushes_created, 2 * 2 * 3 * CYCLES) << "two brushes for each frame painted";
    EXPECT_EQ(calls.live_brushes(), 0);
    EXPECT_EQ(calls.other_deletions, 0);
    EXPECT_EQ(calls.dcs_taken, calls.dcs_released);
    EXPECT_EQ(calls.memory_dcs_made, calls.memory_dcs_deleted) << "the pictures' memory device contexts";
    EXPECT_EQ(calls.paints_begun, calls.paints_ended);
    EXPECT_EQ(kiv_allocations().allocations, allocations_before) << "painting took heap blocks";
    // Wine reports 0 for both; on Windows they must not grow.
    EXPECT_LE(gdi_after, gdi_before);
    EXPECT_LE(user_after, user_before);
}

}  // namespace
}  // namespace kiv_test
