// A host that unloads kiv.dll while the panel still lives in its tab page,
// with or without kiv_uninit first. The page, the panel and its controls go
// on getting messages (painting, sizing, the mouse, the timers and the
// messages kiv had posted), and none of them may run code of the unloaded
// module: the process would fault at once.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "kiv_library.h"
#include "panel_page.h"
#include "recording_host.h"
#include "scratch_key.h"

namespace kiv_test {
namespace {

constexpr unsigned int FILE_ID = 1;

struct Unloading {
    const char* label;
    bool uninit_first;
};

void PrintTo(const Unloading& unloading, std::ostream* out) { *out << unloading.label; }

class Unload : public ::testing::TestWithParam<Unloading> {};

// Every kind of message a page and its children get from a user and from
// Windows, sent and dispatched.
void use_the_windows(HWND page, HWND panel) {
    HWND list = GetDlgItem(panel, LIST_ID);
    HWND buttons[] = {GetDlgItem(panel, DELETE_ID), GetDlgItem(panel, EXTRACT_ID)};
    SendMessageA(page, WM_SIZE, SIZE_RESTORED, MAKELPARAM(280, 180));
    SendMessageA(panel, WM_SIZE, SIZE_RESTORED, MAKELPARAM(280, 180));
    SetWindowPos(panel, nullptr, 0, 0, 290, 190, SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(page, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (HWND button : buttons) {
        SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        SendMessageA(button, WM_TIMER, 1, 0);
        SendMessageA(button, BM_CLICK, 0, 0);
        SendMessageA(button, WM_MOVE, 0, 0);
        InvalidateRect(button, nullptr, TRUE);
        UpdateWindow(button);
    }
    ReleaseCapture();
    click_check_box(panel, 0);
    select_rows(panel, {1});
    press_button(panel, DELETE_ID);
    press_button(panel, EXTRACT_ID);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 30));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(8, 30));
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(list, WM_KEYUP, VK_SPACE, 0);
    SendMessageA(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    SendMessageA(panel, WM_SYSCOLORCHANGE, 0, 0);
    SendMessageA(panel, WM_INITDIALOG, 0, 0);
    SendMessageA(panel, WM_CLOSE, 0, 0);
    ShowWindow(panel, SW_SHOW);
    RedrawWindow(page, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(100);  // the posted messages and the hover timers
}

TEST_P(Unload, LeavesAPanelWhoseMessagesRunNoneOfItsCode) {
    KivLibrary kiv;
    std::string error;
    ASSERT_TRUE(load_kiv(kiv, error)) << error;
    ScratchKey key;
    ASSERT_NE(kiv.init(0x0409, key.host_key().c_str()), nullptr);
    kiv.initfile("C:\\docs\\doc.txt", FILE_ID, &record_restore, nullptr);
    for (unsigned seed : {1u, 2u, 3u}) {
        HostBlock block = patterned_block(32, seed);
        ASSERT_EQ(kiv.push(FILE_ID, "edit", block.get()), 1);
    }
    HWND page = create_page();
    HWND panel = create_panel(kiv, page);
    ASSERT_NE(panel, nullptr);
    kiv.switch_to(FILE_ID);
    // A hover timer running, and the list unpainted by the last rows until
    // the message loop comes round.
    SendMessageA(GetDlgItem(panel, DELETE_ID), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    HostBlock block = patterned_block(32, 4);
    ASSERT_EQ(kiv.push(FILE_ID, "edit", block.get()), 1);
    ASSERT_EQ(list_rows(panel).size(), 4u);

    if (GetParam().uninit_first) kiv.uninit();
    ASSERT_TRUE(unload_kiv(kiv)) << "kiv.dll stayed loaded";

    // This host never loads comctl32 itself (it does not link it): the
    // list and its header are comctl32's windows, which kiv keeps loaded.
    ASSERT_NE(GetModuleHandleA("comctl32.dll"), nullptr) << "comctl32 went with kiv.dll under its windows";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(panel, LIST_ID))) << "the list left unpainted until the loop came round";
    use_the_windows(page, panel);
    EXPECT_TRUE(IsWindow(panel)) << "the panel belongs to the host's page";
    // kiv_uninit takes the freed history's rows away; an unload alone leaves them.
    EXPECT_EQ(list_rows(panel).size(), GetParam().uninit_first ? 0u : 4u);
    DestroyWindow(page);
    pump_messages(20);
    EXPECT_FALSE(IsWindow(panel));

    // A kiv.dll loaded again starts afresh beside what is left.
    ASSERT_TRUE(load_kiv(kiv, error)) << error;
    ASSERT_NE(kiv.init(0x0409, key.host_key().c_str()), nullptr);
    page = create_page();
    panel = create_panel(kiv, page);
    ASSERT_NE(panel, nullptr);
    kiv.initfile("C:\\docs\\doc.txt", FILE_ID, &record_restore, nullptr);
    ASSERT_EQ(kiv.push(FILE_ID, "again", block.get()), 1);
    kiv.switch_to(FILE_ID);
    EXPECT_EQ(list_rows(panel).size(), 1u);
    DestroyWindow(page);
    kiv.uninit();
    EXPECT_TRUE(unload_kiv(kiv));
}

INSTANTIATE_TEST_SUITE_P(Panel, Unload,
                         ::testing::Values(Unloading{"without_uninit", false}, Unloading{"after_uninit", true}),
                         [](const ::testing::TestParamInfo<Unloading>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
}  // namespace kiv_test
