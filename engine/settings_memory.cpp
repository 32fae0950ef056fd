// The settings store of the native build: values kept in memory by path, so
// that a stopped and restarted library reads back what it stored, as it
// does from the registry in kiv.dll.
#include <map>
#include <string>

#include "settings.h"

namespace kiv {

namespace {

using Values = std::map<std::string, std::uint32_t>;

// A store is the value map of its path, which lives as long as the process.
Values& values_of(SettingsStore& store) { return *reinterpret_cast<Values*>(&store); }

std::map<std::string, Values>& stores() {
    static std::map<std::string, Values> all;
    return all;
}

}  // namespace

SettingsKey open_settings(const char* path) {
    return SettingsKey(reinterpret_cast<SettingsStore*>(&stores()[path]));
}

void close_settings(SettingsStore*) {}

bool read_setting(SettingsStore& store, const char* name, std::uint32_t* value) {
    const Values& values = values_of(store);
    auto found = values.find(name);
    if (found == values.end()) return false;
    *value = found->second;
    return true;
}

void write_setting(SettingsStore& store, const char* name, std::uint32_t value) { values_of(store)[name] = value; }

}  // namespace kiv
