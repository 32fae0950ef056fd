/* A host in C that pushes the blocks it has to hand: those of its own C
 * run-time (HOST_CRT names the DLL its malloc comes from: msvcrt.dll, or
 * ucrtbase.dll when built against the Universal CRT), and those of the
 * process heap. Every one must be taken with the size its heap gives it and
 * come back byte for byte; blocks of other heaps, the stack, the inside of a
 * block and VirtualAlloc memory must be refused and leave the history as it
 * was. One line per block, so that a run is also the record of what kiv takes
 * from such a host. */
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "kiv.h"

#define FILE_ID 1u

static int failures;

static void fail(const char *what, const char *why) {
    printf("FAILED %s: %s\n", what, why);
    ++failures;
}

/* What the latest restore handed over. */
static unsigned char *restored;
static unsigned int restored_size;

static int KIV_CALL restore(unsigned int id, const char *operation, const void *data,
                            unsigned int size) {
    (void)id;
    (void)operation;
    free(restored);
    restored = malloc(size ? size : 1);
    if (!restored) return 0;
    memcpy(restored, data, size);
    restored_size = size;
    return 1;
}

static void fill(unsigned char *block, size_t size, unsigned int seed) {
    size_t i;
    for (i = 0; i < size; ++i) block[i] = (unsigned char)(seed * 31u + i * 7u + (i >> 8));
}

/* Pushes block (size bytes by its own heap's count), spoils and frees it, and
 * checks that the snapshot kiv restores is a copy of what it held. */
static void expect_taken(const char *what, unsigned char *block, size_t size,
                         void (*release)(void *)) {
    static unsigned int seed;
    unsigned char *expected = malloc(size);
    if (!block || !expected) {
        fail(what, "no block to push");
        free(expected);
        return;
    }
    fill(block, size, ++seed);
    memcpy(expected, block, size);
    if (kiv_push(FILE_ID, what, block) != 1) {
        fail(what, "refused");
        release(block);
        free(expected);
        return;
    }
    memset(block, 0xEE, size);
    release(block);
    restored_size = 0;
    if (kiv_retrieve(FILE_ID) != 1) {
        fail(what, "no snapshot to retrieve");
    } else if (restored_size != size) {
        char why[80];
        sprintf(why, "restored %u bytes of %u", restored_size, (unsigned)size);
        fail(what, why);
    } else if (memcmp(restored, expected, size) != 0) {
        fail(what, "restored bytes differ");
    } else {
        printf("taken    %-30s %8u bytes, restored intact\n", what, (unsigned)size);
    }
    free(expected);
}

/* The current snapshot's size before and after: a refusal changes nothing. */
static void expect_refused(const char *what, void *block) {
    unsigned int before;
    kiv_retrieve(FILE_ID);
    before = restored_size;
    if (kiv_push(FILE_ID, what, block) != 0) {
        fail(what, "taken");
        return;
    }
    restored_size = 0;
    if (kiv_retrieve(FILE_ID) != 1 || restored_size != before) {
        fail(what, "the history changed");
        return;
    }
    printf("refused  %s\n", what);
}

static void crt_free(void *block) { free(block); }
static void process_heap_free(void *block) { HeapFree(GetProcessHeap(), 0, block); }

static unsigned char *crt_block(size_t size) { return malloc(size); }
static unsigned char *process_heap_block(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

static void take_crt_blocks(void) {
    static const size_t sizes[] = {1, 13, 4096, 1u << 20};
    char what[40];
    unsigned char *block;
    size_t i;
    for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        sprintf(what, "malloc(%u)", (unsigned)sizes[i]);
        block = crt_block(sizes[i]);
        expect_taken(what, block, block ? _msize(block) : 0, crt_free);
    }
    block = calloc(7, 9);
    expect_taken("calloc(7, 9)", block, block ? _msize(block) : 0, crt_free);
    block = realloc(malloc(10), 5000);
    expect_taken("realloc(malloc(10), 5000)", block, block ? _msize(block) : 0, crt_free);
    block = realloc(malloc(5000), 12);
    expect_taken("realloc(malloc(5000), 12)", block, block ? _msize(block) : 0, crt_free);
}

static void take_process_heap_blocks(void) {
    static const size_t sizes[] = {1, 777, 1u << 20};
    char what[40];
    size_t i;
    for (i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        unsigned char *block = process_heap_block(sizes[i]);
        sprintf(what, "HeapAlloc(process heap, %u)", (unsigned)sizes[i]);
        expect_taken(what, block, block ? HeapSize(GetProcessHeap(), 0, block) : 0,
                     process_heap_free);
    }
}

static void refuse_foreign_blocks(void) {
    unsigned char stack_buffer[256];
    HANDLE private_heap = HeapCreate(0, 0, 0);
    void *private_block = private_heap ? HeapAlloc(private_heap, 0, 64) : NULL;
    unsigned char *crt = malloc(64);
    unsigned char *process = process_heap_block(64);
    void *virtual_block = VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);

    if (!private_block || !crt || !process || !virtual_block) fail("foreign blocks", "no memory");
    memset(stack_buffer, 1, sizeof stack_buffer);
    expect_refused("private heap block", private_block);
    expect_refused("stack buffer", stack_buffer);
    expect_refused("16 bytes into a malloc block", crt + 16);
    expect_refused("1 byte into a malloc block", crt + 1);
    expect_refused("16 bytes into a process heap block", process + 16);
    expect_refused("VirtualAlloc block", virtual_block);
    expect_refused("null", NULL);

    VirtualFree(virtual_block, 0, MEM_RELEASE);
    process_heap_free(process);
    free(crt);
    if (private_heap) HeapDestroy(private_heap);
}

/* The host's malloc must be HOST_CRT's, or the run proves nothing. */
static int uses_its_runtime(void) {
    typedef intptr_t(__cdecl * GetHeapHandle)(void);
    HMODULE runtime = GetModuleHandleA(HOST_CRT);
    GetHeapHandle heap_of = NULL;
    if (runtime)
        heap_of = (GetHeapHandle)(void (*)(void))GetProcAddress(runtime, "_get_heap_handle");
    if (!heap_of || heap_of() != _get_heap_handle()) {
        fail("host", "malloc is not " HOST_CRT "'s");
        return 0;
    }
    printf("host     malloc of %s (heap %p; process heap %p)\n", HOST_CRT,
           (void *)_get_heap_handle(), (void *)GetProcessHeap());
    return 1;
}

int main(void) {
    unsigned char *first;
    if (!uses_its_runtime()) return 1;
    if (!kiv_init(0x0409, NULL)) {
        puts("FAILED kiv_init");
        return 1;
    }
    kiv_initfile("C:\\docs\\host.txt", FILE_ID, restore, NULL);
    first = malloc(4);
    expect_taken("first malloc(4)", first, first ? _msize(first) : 0, crt_free);
    take_crt_blocks();
    take_process_heap_blocks();
    refuse_foreign_blocks();
    kiv_uninitfile(FILE_ID);
    kiv_uninit();
    free(restored);
    printf("%s\n", failures ? "FAILED" : "every block as expected");
    return failures ? 1 : 0;
}
