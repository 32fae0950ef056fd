// The host's callbacks as the engine holds them: the same function types as
// RestoreProc and ExtractProc in the public header (api/ checks that they
// are), without including it.
#pragma once

#ifdef _WIN32
#define KIV_CDECL __cdecl
#else
#define KIV_CDECL
#endif

namespace kiv {

using RestoreCallback = int(KIV_CDECL*)(unsigned int id, const char* operation, const void* data,
                                        unsigned int size);
using ExtractCallback = int(KIV_CDECL*)(unsigned int id, const char* operation, const void* data,
                                        int size);
using RestoreRangeCallback = int(KIV_CDECL*)(unsigned int id, const char* operation, unsigned int pos,
                                             unsigned int removed, const void* data, unsigned int size,
                                             unsigned int new_total);

// As a range restore's `removed`: the host replaces all it shows.
constexpr unsigned int WHOLE_DOCUMENT = 0xFFFFFFFFu;

// What a history looks like to its host, as KivState has it: the same
// members in the same order (api/ checks that they are).
struct HistoryState {
    unsigned int count;  // visible snapshots: rows
    int position;        // the current row, -1 with none
    int undo_state;      // kiv_undo_state's code
    int can_backward;
    int can_forward;
    int at_saved;        // the current snapshot is the one marked as on disk
};
using ChangeCallback = void(KIV_CDECL*)(unsigned int id, const HistoryState* state);

}  // namespace kiv
