// kiv_tab_register, the one export of the panel.
#include "boundary.h"
#include "kiv.h"
#include "panel.h"

extern "C" int KIV_CALL kiv_tab_register(TabRegisterProc register_tab) {
    return kiv::guarded(0, [&] { return kiv::register_panel_tab(register_tab); });
}
