// kiv_save and kiv_load in kiv.dll, through real files: the history comes
// back, a save writes the same bytes in the 32-bit and the 64-bit DLL (and
// natively: saved_history.kiv was written by the native build), so that a
// file of either loads in the other, and a missing folder is refused. kiv's
// clock is the tests' own (saved_history.h), through its import of
// GetSystemTimeAsFileTime, so that the rows' times are the same in every run;
// its tick count moves at every reading, so that each push reads that clock.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kiv_fixture.h"
#include "pe_image.h"
#include "temp_file.h"
#include "saved_history.h"

namespace kiv_test {
namespace {

std::vector<std::string> restored;

int KIV_CALL keep_restored(unsigned int, const char*, const void* data, unsigned int size) {
    restored.emplace_back(static_cast<const char*>(data), size);
    return 1;
}

int clock_readings = 0;

void WINAPI test_clock(FILETIME* now) {
    const auto time = static_cast<std::uint64_t>(saved_history_time(clock_readings++));
    now->dwLowDateTime = static_cast<DWORD>(time);
    now->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

ULONGLONG ticks = 0;

ULONGLONG WINAPI test_tick_count() { return ++ticks; }

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SavedHistory : public FreshKiv {
protected:
    void SetUp() override {
        FreshKiv::SetUp();
        restored.clear();
        clock_readings = 0;
        ASSERT_NE(nullptr, redirect_import(kiv.module.get(), "kernel32.dll", "GetSystemTimeAsFileTime",
                                           reinterpret_cast<void*>(&test_clock)));
        ASSERT_NE(nullptr, redirect_import(kiv.module.get(), "kernel32.dll", "GetTickCount64",
                                           reinterpret_cast<void*>(&test_tick_count)));
        ASSERT_TRUE(kiv.init(0x0409, "Software\\kiv tests\\persist"));
    }
    void TearDown() override {
        kiv.uninit();
        FreshKiv::TearDown();
    }
    void push(unsigned id, const std::string& doc) {
        void* block = std::malloc(doc.size());
        std::memcpy(block, doc.data(), doc.size());
        EXPECT_EQ(1, kiv.push(id, "Typing", block));
        std::free(block);
    }
    // Steps history id back to its first snapshot and on to its newest,
    // collecting what each step restores.
    std::vector<std::string> walk(unsigned id) {
        restored.clear();
        while (kiv.backward(id)) {}
        restored.clear();
        kiv.retrieve(id);
        while (kiv.forward(id)) {}
        return restored;
    }
};

TEST_F(SavedHistory, WritesTheSameBytesInEveryBuildAndLoadsThem) {
    const std::vector<std::string> docs = saved_history_documents();
    kiv.initfile("doc", 1, keep_restored, nullptr);
    for (const std::string& doc : docs) push(1, doc);
    kiv.backward(1);
    const std::string path = temp_file("saved");
    ASSERT_EQ(1, kiv.save(1, path.c_str()));
    const std::string golden_path = std::string(KIV_TEST_DATA) + "/saved_history.kiv";
    EXPECT_TRUE(read_bytes(path) == read_bytes(golden_path)) << "the file differs from the one the native build wrote";

    // The committed file, written elsewhere, loads as the history it holds.
    kiv.initfile("doc", 2, keep_restored, nullptr);
    const std::string& current = docs[docs.size() - 2];
    EXPECT_EQ(1, kiv.load(2, golden_path.c_str(), current.data(), static_cast<unsigned>(current.size())));
    // Saved again elsewhere, it is the same file: nothing was lost, the times included.
    const std::string again = temp_file("again");
    ASSERT_EQ(1, kiv.save(2, again.c_str()));
    EXPECT_TRUE(read_bytes(again) == read_bytes(golden_path)) << "the loaded history saves differently";
    DeleteFileA(again.c_str());
    EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv.undo_state(2));
    EXPECT_EQ(1, kiv.can_forward(2));
    EXPECT_TRUE(walk(2) == docs);

    // A changed document goes on top of the saved history.
    kiv.initfile("doc", 3, keep_restored, nullptr);
    const std::string changed = "edited elsewhere";
    EXPECT_EQ(2, kiv.load(3, path.c_str(), changed.data(), static_cast<unsigned>(changed.size())));
    std::vector<std::string> expected = docs;
    expected.push_back(changed);
    EXPECT_TRUE(walk(3) == expected);
    DeleteFileA(path.c_str());
}

TEST_F(SavedHistory, AppendsAndReplacesWithoutLeavingFilesBehind) {
    const std::vector<std::string> docs = saved_history_documents();
    kiv.initfile("doc", 1, keep_restored, nullptr);
    const std::string path = temp_file("appended");
    for (const std::string& doc : docs) {
        push(1, doc);
        ASSERT_EQ(1, kiv.save(1, path.c_str()));  // a save after every push
    }
    kiv.initfile("doc", 2, keep_restored, nullptr);
    EXPECT_EQ(1, kiv.load(2, path.c_str(), docs.back().data(), static_cast<unsigned>(docs.back().size())));
    EXPECT_TRUE(walk(2) == docs);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + ".kiv-*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "a temporary file was left: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    DeleteFileA(path.c_str());
}

TEST_F(SavedHistory, RefusesAMissingFolderAndAMissingFile) {
    kiv.initfile("doc", 1, keep_restored, nullptr);
    push(1, "text");
    EXPECT_EQ(0, kiv.save(1, "C:\\no such folder\\history.kiv"));
    kiv.initfile("doc", 2, keep_restored, nullptr);
    EXPECT_EQ(0, kiv.load(2, "C:\\no such folder\\history.kiv", "text", 4));
    EXPECT_EQ(0, kiv.can_backward(2));
}

}  // namespace
}  // namespace kiv_test
