/* kiv.h beside a host that has names of its own where kiv's older, unprefixed
 * names would go: with KIV_PREFIXED_NAMES_ONLY the header defines none of
 * them (a redefinition would fail this file's -Werror build), and the
 * prefixed names do everything. */
#define KIV_PREFIXED_NAMES_ONLY
#define UNDO_STATE_NONE "the host's own"
typedef double RestoreProc;
typedef char ExtractProc;
typedef long TabRegisterProc;
typedef short PanelCreateProc;

#include "kiv.h"

typedef char undo_codes_in_order[KIV_UNDO_STATE_NONE == 0 && KIV_UNDO_STATE_REDO == 1 &&
                                         KIV_UNDO_STATE_UNDO == 2 &&
                                         KIV_UNDO_STATE_TO_LATEST == 3 &&
                                         KIV_UNDO_STATE_TO_SAVED == 4
                                     ? 1
                                     : -1];

static int KIV_CALL no_tab(const char *title, int reserved1, KIV_PanelCreateProc create,
                           int reserved2, int reserved3, HICON icon) {
    (void)title; (void)reserved1; (void)create; (void)reserved2; (void)reserved3; (void)icon;
    return 0;
}

/* Called by c_host.c: the prefixed callback types are the ones the exports take. */
int prefixed_names_work(void) {
    KIV_RestoreProc restore = 0;
    KIV_ExtractProc extract = 0;
    RestoreProc own = 1.5;
    kiv_initfile("c:\\prefixed.txt", 7, restore, extract);
    kiv_uninitfile(7);
    return kiv_tab_register(no_tab) == 0 && own == 1.5 && UNDO_STATE_NONE[0] == 't' &&
           sizeof(undo_codes_in_order) == 1;
}
