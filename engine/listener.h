// The host's listener: told once, after a call, when that call changed what
// kiv_get_state says of a history (its rows, position, toggle or saved mark).
#pragma once
#include <cstdint>

#include "library.h"

namespace kiv {

HistoryState state_of(const FileHistory& history);

// What watching does afterwards: history, a registration of id before the
// call, is only compared with the live registrations of id until it is
// known to be registered still.
void tell_listener(std::uint32_t id, const FileHistory* history, const HistoryState& was);

// Runs body, a changing operation on history (null: none to watch), and then
// tells the listener if the history's state changed and it still exists.
template <class Body>
auto watching(FileHistory* history, Body&& body) {
    const HistoryState was = history ? state_of(*history) : HistoryState{};
    const std::uint32_t id = history ? history->id : 0;
    auto result = body();
    if (history) tell_listener(id, history, was);
    return result;
}

template <class Body>
auto watching(std::uint32_t id, Body&& body) {
    return watching(find_history(id), body);
}

}  // namespace kiv
