/* kiv.h - snapshot undo/redo history for a host editor, with a history panel.
 *
 * Link with kiv.dll through its import library: kiv.lib for MSVC, clang-cl
 * and clang for *-windows-msvc, libkiv.dll.a for MinGW; kiv.def lists the
 * exports for any other toolchain. Every function and callback uses the C
 * calling convention. Strings are zero-terminated text in the ANSI code
 * page, or UTF-8 after kiv_set_utf8(1). Call order, ownership, text and the heap rule are in README.md.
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

/* Why the last call returned 0 or did nothing, from kiv_last_error; 0 after
 * a call that succeeded. */
#define KIV_E_NONE            0
#define KIV_E_NOT_STARTED     1  /* before kiv_init, or after kiv_uninit */
#define KIV_E_UNKNOWN_ID      2  /* no file is registered with that id */
#define KIV_E_IN_CALLBACK     3  /* a changing call made inside a callback of kiv's */
#define KIV_E_OTHER_THREAD    4  /* a call from another thread than kiv_init's */
#define KIV_E_BAD_BLOCK       5  /* kiv_push: not the start of a live block of a known heap */
#define KIV_E_OUT_OF_MEMORY   6  /* kiv found no room; nothing was recorded or called */
#define KIV_E_BAD_ARGUMENT    7  /* a range outside the document, a null where none is allowed */
#define KIV_E_REFUSED         8  /* the host's callback returned 0 */
#define KIV_E_NOTHING_TO_DO   9  /* no step that way, nothing to undo or delete */
#define KIV_E_NO_CALLBACK    10  /* the call needs a callback the file was registered without */
/* kiv_save and kiv_load: */
#define KIV_E_NOT_EMPTY      11  /* kiv_load into a history that holds snapshots */
#define KIV_E_NOTHING_SAVED  12  /* kiv_save of a history without snapshots */
#define KIV_E_FILE_NOT_FOUND 13  /* no such file, or no such folder */
#define KIV_E_FILE_ACCESS    14  /* the file or its folder may not be read or written */
#define KIV_E_DISK_FULL      15
#define KIV_E_FILE_IO        16  /* any other failure of the file system */
#define KIV_E_NOT_A_HISTORY  17  /* the file is no saved history */
#define KIV_E_NEWER_VERSION  18  /* a history saved by a newer kiv */
#define KIV_E_TRUNCATED      19  /* the file ends before its first complete save */
#define KIV_E_CORRUPT        20  /* a checksum mismatch, or records that contradict each other */

/* Apply a snapshot to the file. The pointers are valid during the call only.
 * Return nonzero when the snapshot was applied. */
typedef int (KIV_CALL *KIV_RestoreProc)(unsigned int id, const char *operation,
                                        const void *data, unsigned int size);

/* Receives the displayed file's current snapshot from the panel's Extract
 * button; size is the snapshot's size in bytes (read it as unsigned). The
 * pointers are valid during the call only. The result is ignored. */
typedef int (KIV_CALL *KIV_ExtractProc)(unsigned int id, const char *operation,
                                        const void *data, int size);

/* As a KIV_RestoreRangeProc's removed: replace the whole document. As
 * kiv_push_edit's removed: everything from pos on (with pos 0, the whole
 * document). */
#define KIV_ALL 0xFFFFFFFFu

/* Apply a snapshot as a change of the document the host shows: replace its
 * bytes [pos, pos + removed) with the size bytes at data; the document is
 * then new_total bytes long. removed is KIV_ALL (and pos 0) where kiv does not
 * know what the host shows: data is then the whole snapshot. The pointers are
 * valid during the call only. Return nonzero when the change was applied. */
typedef int (KIV_CALL *KIV_RestoreRangeProc)(unsigned int id, const char *operation,
                                             unsigned int pos, unsigned int removed,
                                             const void *data, unsigned int size,
                                             unsigned int new_total);

/* A history as its host sees it, from kiv_get_state and the listener. */
typedef struct KIV_State {
    unsigned int count; /* visible snapshots: the panel's rows */
    int position;       /* the current row, -1 with none */
    int undo_state;     /* what kiv_undo_state says: KIV_UNDO_STATE_... */
    int can_backward;   /* what kiv_can_backward says */
    int can_forward;    /* what kiv_can_forward says */
    int at_saved;       /* the current snapshot is the one kiv_mark_saved marked */
} KIV_State;

/* Told once after every call or panel command that changed a history's rows,
 * position, toggle state or saved mark, with that history's new state. The
 * pointer is valid during the call only. */
typedef void (KIV_CALL *KIV_ChangeProc)(unsigned int id, const KIV_State *state);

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
typedef KIV_RestoreRangeProc RestoreRangeProc;
typedef KIV_State KivState;
typedef KIV_ChangeProc ChangeProc;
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

/* Records the size bytes at data, from any memory: the host's own buffer, a
 * string's data, a mapped file. There is no heap rule and kiv does not probe
 * the block; it reads it once, during the call, and copies only what differs
 * from the snapshot the host shows. size 0 is an empty document, and data
 * may then be null. Otherwise as kiv_push (the redo tail, the toggle, the
 * rows, the failure states). Returns 1 when recorded. */
KIV_API int KIV_CALL kiv_push_bytes(unsigned int id, const char *operation,
                                    const void *data, unsigned int size);

/* Records the snapshot the host shows with its bytes [pos, pos + removed)
 * replaced by the inserted_size bytes at inserted (null when there are
 * none). The snapshot the host shows is the one it pushed last, or the one
 * whose restore it accepted last; kiv keeps it even when its row is deleted.
 * The cost does not depend on the size of the document. Returns 0 and
 * changes nothing when the range lies outside that snapshot or when there is
 * none yet (the first snapshot of a file comes from kiv_push or
 * kiv_push_bytes); otherwise as kiv_push. */
KIV_API int KIV_CALL kiv_push_edit(unsigned int id, const char *operation,
                                   unsigned int pos, unsigned int removed,
                                   const void *inserted, unsigned int inserted_size);

/* Stepping. */
KIV_API int KIV_CALL kiv_backward(unsigned int id);
KIV_API int KIV_CALL kiv_forward(unsigned int id);
KIV_API int KIV_CALL kiv_can_backward(unsigned int id);
KIV_API int KIV_CALL kiv_can_forward(unsigned int id);
KIV_API int KIV_CALL kiv_retrieve(unsigned int id);

/* Single-button undo toggle. */
KIV_API int KIV_CALL kiv_undo(unsigned int id);
KIV_API int KIV_CALL kiv_undo_state(unsigned int id);

/* Saved histories. kiv_save writes the file's whole history to path; a later
 * save to the same path appends only what is new. Returns 1 when saved, 0
 * when not (the previous file at path is left as it was).
 * kiv_load reads a history saved at path into the registered file id, whose
 * history must be empty; current and size are the document the host has
 * now (any memory). Returns 1 when current is the document that was current
 * when saved, 2 when it is not: the saved history is restored and current is
 * recorded on top of it as "Changed outside kiv"; 0 when nothing was loaded
 * (a missing, damaged or foreign file), the history left empty. Both read
 * at most 1,024 bytes of path and refuse one that does not end in them. */
KIV_API int KIV_CALL kiv_save(unsigned int id, const char *path);
KIV_API int KIV_CALL kiv_load(unsigned int id, const char *path, const void *current,
                              unsigned int size);

#ifdef _WIN32
/* Offers the history panel to the host's tab bar; returns what register
 * returned, 0 when register is null. */
KIV_API int KIV_CALL kiv_tab_register(KIV_TabRegisterProc register_tab);
#endif

/* Restores of file id are made as ranges through proc from now on (every one
 * but kiv_retrieve's, which hands over the whole snapshot); null goes back to
 * the restore callback of kiv_initfile. Returns 1 when set; refused inside a
 * callback. A host that registered a null restore callback can restore
 * through proc alone. */
KIV_API int KIV_CALL kiv_set_restore_range(unsigned int id, KIV_RestoreRangeProc proc);

/* The one listener for every file; null for none. It is called after the
 * call that made the change has done its work, before that call returns; a
 * query never calls it. Inside it, queries are allowed and calls that change
 * a history are refused, as in every callback. kiv_uninit forgets it. */
KIV_API void KIV_CALL kiv_set_listener(KIV_ChangeProc proc);

/* Fills state with file id's state; returns 1, or 0 (state untouched) for an
 * unknown id or a null state. */
KIV_API int KIV_CALL kiv_get_state(unsigned int id, KIV_State *state);

/* Gives registered file id a new path (after Save As); the panel's title
 * follows when it shows that file. Returns 1 when renamed; refused inside a
 * callback. */
KIV_API int KIV_CALL kiv_renamefile(unsigned int id, const char *path);

/* Marks the current snapshot of file id as the one on disk (after Save): the
 * panel marks its row, and KIV_State's at_saved says whether the current
 * snapshot is that one. Deleting that snapshot, or dropping it with a redo
 * tail, clears the mark. Returns 1 when marked, 0 with no snapshot; refused
 * inside a callback. */
KIV_API int KIV_CALL kiv_mark_saved(unsigned int id);

#ifdef _WIN32
/* Creates the history panel as a child of parent, for a tool window or any
 * other window; kiv_tab_register is not needed for it. Size it with
 * MoveWindow: its list and buttons follow. Null on failure. */
KIV_API HWND KIV_CALL kiv_panel_create(HWND parent);
#endif

/* Nonzero: paths and operation names passed from now on are UTF-8, and the
 * panel shows them as Unicode. 0, the default: the ANSI code page. Set it
 * before kiv_initfile; kiv_uninit goes back to the default. */
KIV_API void KIV_CALL kiv_set_utf8(int on);

/* Why the last call made on this thread returned 0 or did nothing: one of the
 * KIV_E_ codes above, KIV_E_NONE after a call that succeeded. It reads the
 * code only, so it may be asked at any time, inside callbacks too; what a
 * callback calls does not change the code of the call that made it. On
 * another thread than kiv_init's it is always KIV_E_OTHER_THREAD. kiv_backward
 * and deletions keep their step when the host refuses the snapshot (they
 * return 1); the code then says KIV_E_REFUSED. */
KIV_API int KIV_CALL kiv_last_error(void);

/* The loaded DLL's version, packed as KIV_VERSION is. Answers at any time,
 * from any thread, before kiv_init too. A DLL older than 2.0.0 does not
 * export it: look it up with GetProcAddress when that matters. */
KIV_API unsigned KIV_CALL kiv_version(void);

#ifdef __cplusplus
}
#endif

#endif /* KIV_H */
