// The engine's operations behind the exports (api/exports.cpp): each export
// guards its call (boundary.h) and calls one of these. They take the
// exports' arguments in plain types.
#pragma once
#include <cstdint>

#include "callbacks.h"

namespace kiv {

// library.cpp
void* start_library(unsigned short language, const char* host_key);
void stop_library();

// files.cpp
void register_history(const char* path, std::uint32_t id, RestoreCallback restore, ExtractCallback extract);
void unregister_history(std::uint32_t id);
void switch_history(std::uint32_t id);
int set_restore_range(std::uint32_t id, RestoreRangeCallback proc);
int rename_history(std::uint32_t id, const char* path);
int mark_saved(std::uint32_t id);  // the current snapshot is the one on disk

// recording.cpp
constexpr std::uint32_t REMOVE_ALL = 0xFFFFFFFFu;  // as push_edit's removed: to the end (kiv.h's KIV_ALL)
int push_snapshot(std::uint32_t id, const char* operation, const void* block);
int push_bytes(std::uint32_t id, const char* operation, const void* data, std::uint32_t size);
int push_edit(std::uint32_t id, const char* operation, std::uint32_t pos, std::uint32_t removed,
              const void* inserted, std::uint32_t inserted_size);
void delete_last(std::uint32_t id);

// stepping.cpp
int step_forward(std::uint32_t id);
int step_backward(std::uint32_t id);
int can_forward(std::uint32_t id);
int can_backward(std::uint32_t id);
int retrieve_current(std::uint32_t id);

// persist_save.cpp, persist_load.cpp
int save_history(std::uint32_t id, const char* path);
int load_history(std::uint32_t id, const char* path, const void* current, std::uint32_t size);

// listener.cpp
void set_listener(ChangeCallback proc);
int get_state(std::uint32_t id, HistoryState* state);

// library.cpp
void set_utf8(bool on);

// undo_toggle.cpp
int toggle_undo(std::uint32_t id);
int toggle_state(std::uint32_t id);

}  // namespace kiv
