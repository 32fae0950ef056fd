// Registering and removing many files, for the native and the DLL builds:
// 100000 kiv_initfile calls, then kiv_uninitfile of every file oldest first
// or newest first. The baseline is the same count of inserts into and
// erases from a std::unordered_map by id, the least an index by id costs.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "host.h"
#include "kiv.h"

namespace kiv::bench {

constexpr std::uint32_t REGISTERED_FILES = 100000;
constexpr double REGISTRATION_BOUND_S = 0.2;

enum class Removal { none, oldest_first, newest_first };

inline void register_files() {
    for (std::uint32_t id = 1; id <= REGISTERED_FILES; ++id) register_file(id);
}

inline void remove_files(Removal order) {
    for (std::uint32_t i = 0; i < REGISTERED_FILES; ++i)
        kiv_uninitfile(order == Removal::oldest_first ? i + 1 : REGISTERED_FILES - i);
}

using BaselineIndex = std::unordered_map<std::uint32_t, std::uint32_t>;

inline void insert_ids(BaselineIndex& index) {
    for (std::uint32_t id = 1; id <= REGISTERED_FILES; ++id) index.emplace(id, id);
}

inline void erase_ids(BaselineIndex& index, Removal order) {
    for (std::uint32_t i = 0; i < REGISTERED_FILES; ++i)
        index.erase(order == Removal::oldest_first ? i + 1 : REGISTERED_FILES - i);
}

}  // namespace kiv::bench
