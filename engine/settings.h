// Where the panel's column widths persist: the registry key host_key\kiv in
// kiv.dll (api/settings_registry.cpp), an in-memory store natively
// (tests/support). A store is open between kiv_init and kiv_uninit.
#pragma once
#include <cstdint>
#include <memory>

namespace kiv {

struct SettingsStore;  // the realisation's own record
void close_settings(SettingsStore* store);

struct SettingsClose {
    void operator()(SettingsStore* store) const noexcept { close_settings(store); }
};
using SettingsKey = std::unique_ptr<SettingsStore, SettingsClose>;

// Opens the store at path (host_key\kiv), creating it when it is missing;
// null when it cannot.
SettingsKey open_settings(const char* path);
// The value of name when it is a 32-bit number; false otherwise.
bool read_setting(SettingsStore& store, const char* name, std::uint32_t* value);
void write_setting(SettingsStore& store, const char* name, std::uint32_t value);

}  // namespace kiv
