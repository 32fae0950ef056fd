/* A host written in C: kiv.h compiles as C and the import library links. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kiv.h"

/* restore writes these two and main reads them after kiv_backward and kiv_forward, which is how a
   check learns what snapshot came back and for which id. */
static unsigned int restored_id;
static char restored_text[16];

static int KIV_CALL restore(unsigned int id, const char *operation, const void *data,
                            unsigned int size) {
    (void)operation;
    restored_id = id;
    /* A snapshot over 16 bytes is refused with 0 before the copy, though its id is already
       recorded. "one" and "two" take 4 bytes each with the terminator, so strcmp in main can read
       the buffer as a string. */
    if (size > sizeof restored_text) return 0;
    memcpy(restored_text, data, size);
    return 1;
}

static int failures;

#ifdef KIV_C_HOST_PREFIXED_NAMES
int prefixed_names_work(void);
#endif

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

static int push_text(unsigned int id, const char *operation, const char *text) {
    size_t size = strlen(text) + 1;
    /* kiv_push gets no length, so the block is made exactly as long as the text and its
       terminator. It is freed right after the call, so the later restores must come from the
       library's own storage. */
    char *block = malloc(size);
    int recorded;
    if (!block) return 0;
    memcpy(block, text, size);
    recorded = kiv_push(id, operation, block);
    free(block);
    return recorded;
}

int main(void) {
    const char *host_key = "Software\\kivtest\\c_host";
    RestoreProc restore_proc = restore;
    ExtractProc extract_proc = NULL;

    /* Clears what an interrupted earlier run may have left under the key. */
    RegDeleteTreeA(HKEY_CURRENT_USER, host_key);
    check(kiv_init(0x0409, host_key) != NULL, "kiv_init");
    kiv_initfile("c:\\doc.txt", 42, restore_proc, extract_proc);
    check(push_text(42, "type", "one") == 1, "first kiv_push");
    check(push_text(42, "type", "two") == 1, "second kiv_push");
    check(kiv_can_backward(42) == 1, "kiv_can_backward");
    check(kiv_backward(42) == 1, "kiv_backward");
    check(restored_id == 42 && strcmp(restored_text, "one") == 0, "restored \"one\"");
    check(kiv_can_forward(42) == 1, "kiv_can_forward");
    check(kiv_forward(42) == 1, "kiv_forward");
    check(strcmp(restored_text, "two") == 0, "restored \"two\"");
    check(kiv_undo_state(42) >= UNDO_STATE_NONE && kiv_undo_state(42) <= UNDO_STATE_TO_SAVED,
          "kiv_undo_state");
    kiv_switch(42);
    kiv_deletelast(42);
    kiv_uninitfile(42);
    /* With its file unregistered, the id must have nothing to step back to. */
    check(kiv_can_backward(42) == 0, "kiv_uninitfile");
#ifdef KIV_C_HOST_PREFIXED_NAMES
    check(prefixed_names_work(), "kiv.h's prefixed names");
#endif
    kiv_uninit();
    RegDeleteTreeA(HKEY_CURRENT_USER, host_key);

    printf("%s\n", failures ? "c_host: failed" : "c_host: passed");
    return failures ? 1 : 0;
}
