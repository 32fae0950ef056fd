// How the panel gets into the host: the tab registration and the creation of
// the dialog in the tab page that the host builds.
#include <windows.h>
#include <commctrl.h>

#include "boundary.h"
#include "library.h"
#include "panel.h"
#include "resource.h"

namespace kiv {

namespace {

// The list, its header and its tips are comctl32's windows in the host's
// page, and may outlive kiv.dll there (a host may unload kiv under a live
// panel). A host that does not load comctl32 itself would lose it with kiv's
// import of it, and with it the code of those windows: the first panel pins
// the comctl32 that kiv is bound to for the rest of the process.
void keep_common_controls() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&InitCommonControlsEx)), &module);
}

HWND create_panel_dialog(HWND parent) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    keep_common_controls();
    // WM_INITDIALOG runs inside this call and makes the panel's record.
    const Library& lib = library();
    int template_id = lib.chinese_ui ? IDD_HISTORY_PANEL_ZH : IDD_HISTORY_PANEL;
    HWND dialog = CreateDialogParamA(static_cast<HINSTANCE>(lib.module_instance),
                                     MAKEINTRESOURCEA(template_id), parent, panel_dialog_proc, 0);
    panel_attach(dialog);
    return dialog;
}

}  // namespace

// Only on the thread that started the library (any thread while it is
// stopped): kiv's calls send the panel's windows messages, and a message
// sent to a window of another thread waits until that thread takes it, for
// ever once that thread no longer pumps.
HWND KIV_CALL panel_create(HWND parent) {
    return guarded(static_cast<HWND>(nullptr), [&] { return create_panel_dialog(parent); });
}

HWND create_panel_in(HWND parent) {
    if (!parent || !IsWindow(parent)) return fail<HWND>(Error::bad_argument, nullptr);
    HWND dialog = create_panel_dialog(parent);
    return dialog ? dialog : fail<HWND>(Error::out_of_memory, nullptr);
}

int register_panel_tab(TabRegisterProc register_tab) {
    if (!register_tab) return fail(Error::bad_argument);
    // The host's own icon 129, not one of this library.
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_HOST_TAB));
    const char* title = library().chinese_ui ? "\xB2\xD9\xD7\xF7" : "Operations";  // "操作" in code page 936
    int registered = 0;
    {
        ErrorKept kept;  // what the host asks in there is not this call's outcome
        registered = register_tab(title, 0, panel_create, 0, 0, icon);
    }
    return registered ? registered : fail(Error::refused);
}

}  // namespace kiv
