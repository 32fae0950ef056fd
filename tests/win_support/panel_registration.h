// The panel as both kinds of Windows tests host it, those linked with kiv's
// import library and those that load a fresh kiv.dll: the ids of its
// controls, and a TabRegisterProc that records what kiv offered.
#pragma once
#include <windows.h>

#include <string>

#include "kiv.h"

namespace win_test {

constexpr int LIST_ID = 1009;
constexpr int DELETE_ID = 1014;
constexpr int EXTRACT_ID = 1015;

// What the latest kiv_tab_register handed to register_tab.
struct TabRegistration {
    int calls = 0;
    std::string title;
    int reserved1 = -1, reserved2 = -1, reserved3 = -1;
    PanelCreateProc create = nullptr;
    HICON icon = nullptr;
};
TabRegistration& tab_registration();

constexpr int TAB_REGISTER_RESULT = 77;  // what register_tab answers
int KIV_CALL register_tab(const char* title, int reserved1, PanelCreateProc create, int reserved2,
                          int reserved3, HICON icon);

}  // namespace win_test
