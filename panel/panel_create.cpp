// How the panel gets into the host: the tab registration and the creation of
// the dialog in the tab page that the host builds.
#include <windows.h>
#include <commctrl.h>

#include "errors.h"
#include "library.h"
#include "panel.h"
#include "resource.h"

namespace kiv {

HWND KIV_CALL panel_create(HWND parent) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // WM_INITDIALOG runs inside this call and makes the panel's record.
    const Library& lib = library();
    int template_id = lib.chinese_ui ? IDD_HISTORY_PANEL_ZH : IDD_HISTORY_PANEL;
    HWND dialog = CreateDialogParamA(static_cast<HINSTANCE>(lib.module_instance),
                                     MAKEINTRESOURCEA(template_id), parent, panel_dialog_proc, 0);
    panel_attach(dialog);
    return dialog;
}

HWND create_panel_in(HWND parent) {
    if (!parent || !IsWindow(parent)) return fail<HWND>(Error::bad_argument, nullptr);
    HWND dialog = panel_create(parent);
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
