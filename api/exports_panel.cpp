// The exports of the panel: kiv_tab_register and kiv_panel_create.
#include "boundary.h"
#include "kiv.h"
#include "panel.h"

extern "C" int KIV_CALL kiv_tab_register(TabRegisterProc register_tab) {
    return kiv::guarded(0, [&] { return kiv::register_panel_tab(register_tab); });
}

extern "C" HWND KIV_CALL kiv_panel_create(HWND parent) {
    return kiv::guarded<HWND>(nullptr, [&] { return kiv::create_panel_in(parent); });
}
