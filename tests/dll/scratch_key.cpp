/*
 * Gives a test its own registry key under HKEY_CURRENT_USER, plus helpers to write, read and
 * compare values there. A ScratchKey derives its path from the running test's name and clears that
 * path when built and again when destroyed, so it belongs inside a running test. The helpers take
 * a path rather than a ScratchKey, and the reading ones share open_key, so a missing key reads as
 * absent or empty instead of failing.
 */
#include "scratch_key.h"

#include <gtest/gtest.h>

#include <cstring>

#include "win_handles.h"

namespace kiv_test {

namespace {

const char root[] = "Software\\kivtest";

std::string current_test_name() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    // A backslash would split the name into nested keys, and parameterised tests have slashes in
    // theirs: Panel/Unload becomes Panel_Unload.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return name;
}

kiv::UniqueKey open_key(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    return kiv::UniqueKey(key);
}

}  // namespace

ScratchKey::ScratchKey(const std::string& suffix)
    : path_(std::string(root) + "\\" + current_test_name() + (suffix.empty() ? "" : "." + suffix)) {
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
}

ScratchKey::~ScratchKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
}

void PrintTo(const RegistryValue& value, std::ostream* out) {
    *out << "{type " << value.type << ", ";
    if (value.type == REG_DWORD && value.data.size() == sizeof(DWORD)) {
        DWORD number;
        std::memcpy(&number, value.data.data(), sizeof number);
        *out << number;
    } else {
        *out << value.data.size() << " bytes";
    }
    *out << "}";
}

RegistryValue dword_value(DWORD value) {
    RegistryValue result;
    result.type = REG_DWORD;
    auto bytes = reinterpret_cast<const BYTE*>(&value);
    // The bytes are in memory order, so 1 becomes 01 00 00 00, which compares equal to the same
    // DWORD read back by read_values.
    result.data.assign(bytes, bytes + sizeof value);
    return result;
}

bool key_exists(const std::string& path) { return static_cast<bool>(open_key(path)); }

bool write_value(const std::string& path, const char* name, const RegistryValue& value) {
    HKEY raw = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw,
                        nullptr) != ERROR_SUCCESS)
        return false;
    kiv::UniqueKey key(raw);
    return RegSetValueExA(key.get(), name, 0, value.type, value.data.data(),
                          static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

std::map<std::string, RegistryValue> read_values(const std::string& path) {
    std::map<std::string, RegistryValue> values;
    kiv::UniqueKey key = open_key(path);
    if (!key) return values;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both sizes are set anew each round, because RegEnumValueA overwrites them with the
        // lengths it found.
        DWORD name_size = sizeof name;
        BYTE data[1024];
        DWORD data_size = sizeof data;
        RegistryValue value;
        if (RegEnumValueA(key.get(), i, name, &name_size, nullptr, &value.type, data,
                          &data_size) != ERROR_SUCCESS)
            break;
        value.data.assign(data, data + data_size);
        values[name] = value;
    }
    return values;
}

DWORD subkey_count(const std::string& path) {
    kiv::UniqueKey key = open_key(path);
    // Stays 0 for a missing key, as for one without subkeys.
    DWORD count = 0;
    if (key)
        RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
    return count;
}

}  // namespace kiv_test
