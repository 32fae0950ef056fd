// The side pane: a tab control whose pages are offered by kiv_tab_register.
#pragma once
#include "editor.h"

bool create_side_pane();

// The host's TabRegisterProc: adds a tab with kiv's title and icon. The page
// itself is built by build_registered_pages once kiv_tab_register returned.
int KIV_CALL register_tab(const char* title, int reserved1, PanelCreateProc create, int reserved2,
                          int reserved3, HICON icon);
void build_registered_pages();

void layout_side_pane(const RECT& area);
void show_side_page(int index);

// Destroys the pages, and with them the panel, which then records its
// column widths for kiv_uninit.
void destroy_side_pages();
