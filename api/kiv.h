/* kiv.h - snapshot undo/redo history for a host editor, with a history panel.
 *
 * Link with kiv.dll through its import library: kiv.lib for MSVC, clang-cl
 * and clang for *-windows-msvc, libkiv.dll.a for MinGW; kiv.def lists the
 * exports for any other toolchain. Every function and callback uses the C
 * calling convention. Strings are zero-terminated text in the ANSI code
 * page. Call order, ownership, text and the heap rule are in README.md.
 *
 * Every public name starts with kiv_ or KIV_. The older names without the
 * prefix (UNDO_STATE_*, RestoreProc, ...) stay defined unless the host
 * defines KIV_PREFIXED_NAMES_ONLY before including this header.
 */
#ifndef KIV_H
#define KIV_H

#ifdef _WIN32
#include <windows.h>
#define KIV_CALL __cdecl
#else
#define KIV_CALL
#endif

#ifndef KIV_API
#if defined(_WIN32) && !defined(KIV_BUILDING)
#define KIV_API __declspec(dllimport)
#else
#define KIV_API
#endif
#endif

/* The version of this header. kiv_version() gives the loaded DLL's, packed
 * the same way: a host built with this header needs a DLL of the same major
 * version, and of at least this minor version for the calls it uses. */
#define KIV_VERSION_MAJOR 2
#define KIV_VERSION_MINOR 0
#define KIV_VERSION_PATCH 0
/* Usable in #if: KIV_VERSION >= KIV_MAKE_VERSION(2, 1, 0). */
#define KIV_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define KIV_VERSION KIV_MAKE_VERSION(KIV_VERSION_MAJOR, KIV_VERSION_MINOR, KIV_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* What the next kiv_undo would do, from kiv_undo_state. */
#define KIV_UNDO_STATE_NONE      0 /* nothing to toggle */
#define KIV_UNDO_STATE_REDO      1 /* brings back the hidden newest snapshot */
#define KIV_UNDO_STATE_UNDO      2 /* steps back from the newest snapshot and hides it */
#define KIV_UNDO_STATE_TO_LATEST 3 /* jumps to the newest visible snapshot */
#define KIV_UNDO_STATE_TO_SAVED  4 /* returns to the position the jump came from */

/* Apply a snapshot to the file. The pointers are valid during the call only.
 * Return nonzero when the snapshot was applied. */
typedef int (KIV_CALL *KIV_RestoreProc)(unsigned int id, const char *operation,
                                        const void *data, unsigned int size);

/* Receives the displayed file's current snapshot from the panel's Extract
 * button; the fourth argument is always 0. The result is ignored. */
typedef int (KIV_CALL *KIV_ExtractProc)(unsigned int id, const char *operation,
                                        const void *data, int zero);

#ifdef _WIN32
/* Creates the history panel as a child of parent; null on failure. */
typedef HWND (KIV_CALL *KIV_PanelCreateProc)(HWND parent);

/* The host's tab registration, called once by kiv_tab_register with
 * (title, 0, panel creation function, 0, 0, tab icon). */
typedef int (KIV_CALL *KIV_TabRegisterProc)(const char *title, int reserved1,
                                            KIV_PanelCreateProc create, int reserved2,
                                            int reserved3, HICON icon);
#endif

#ifndef KIV_PREFIXED_NAMES_ONLY
#define UNDO_STATE_NONE      KIV_UNDO_STATE_NONE
#define UNDO_STATE_REDO      KIV_UNDO_STATE_REDO
#define UNDO_STATE_UNDO      KIV_UNDO_STATE_UNDO
#define UNDO_STATE_TO_LATEST KIV_UNDO_STATE_TO_LATEST
#define UNDO_STATE_TO_SAVED  KIV_UNDO_STATE_TO_SAVED
typedef KIV_RestoreProc RestoreProc;
typedef KIV_ExtractProc ExtractProc;
#ifdef _WIN32
typedef KIV_PanelCreateProc PanelCreateProc;
typedef KIV_TabRegisterProc TabRegisterProc;
#endif
#endif

/* Lifecycle. language is a LANGID; host_key a path below HKEY_CURRENT_USER
 * under which the panel's column widths are kept (in host_key\kiv).
 * kiv_init returns nonzero on success; call it before anything else. */
KIV_API void *KIV_CALL kiv_init(unsigned short language, const char *host_key);
KIV_API void KIV_CALL kiv_uninit(void);

/* Files. */
KIV_API void KIV_CALL kiv_initfile(const char *path, unsigned int id,
                                   KIV_RestoreProc restore, KIV_ExtractProc extract);
KIV_API void KIV_CALL kiv_uninitfile(unsigned int id);
KIV_API void KIV_CALL kiv_switch(unsigned int id);

/* Recording. block must be the start of a live block of the host's C
 * run-time heap (malloc of msvcrt, the UCRT or msvcr70 to msvcr120; not a
 * debug run-time's) or of the process heap (HeapAlloc(GetProcessHeap(), ...));
 * kiv copies it and the host keeps ownership. Returns 1 when recorded. */
KIV_API int KIV_CALL kiv_push(unsigned int id, const char *operation, void *block);
KIV_API void KIV_CALL kiv_deletelast(unsigned int id);

/* Stepping. */
KIV_API int KIV_CALL kiv_backward(unsigned int id);
KIV_API int KIV_CALL kiv_forward(unsigned int id);
KIV_API int KIV_CALL kiv_can_backward(unsigned int id);
KIV_API int KIV_CALL kiv_can_forward(unsigned int id);
KIV_API int KIV_CALL kiv_retrieve(unsigned int id);

/* Single-button undo toggle. */
KIV_API int KIV_CALL kiv_undo(unsigned int id);
KIV_API int KIV_CALL kiv_undo_state(unsigned int id);

#ifdef _WIN32
/* Offers the history panel to the host's tab bar; returns what register
 * returned, 0 when register is null. */
KIV_API int KIV_CALL kiv_tab_register(KIV_TabRegisterProc register_tab);
#endif

/* The loaded DLL's version, packed as KIV_VERSION is. Answers at any time,
 * from any thread, before kiv_init too. A DLL older than 2.0.0 does not
 * export it: look it up with GetProcAddress when that matters. */
KIV_API unsigned KIV_CALL kiv_version(void);

#ifdef __cplusplus
}
#endif

#endif /* KIV_H */
