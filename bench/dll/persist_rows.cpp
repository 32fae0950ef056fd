// The rows of saved histories as a host sees them: a 1 MiB document typed
// into one keystroke at a time, 100000 times, then
//   the first save against one WriteFile of as many bytes (and with its
//   FlushFileBuffers, which every save makes);
//   a save after one more keystroke against that first save;
//   a load against one ReadFile of the file and a SHA-256 of the document;
//   the file's size against the heap bytes the history holds;
//   the heap bytes after a load against those before the save;
// and two rows without a target beside them: what an append of as many
// bytes costs with the two flushes a crash-safe append makes, and what
// recording the loaded history's keystrokes again with kiv_push_edit costs.
#include <windows.h>

#include <string>
#include <vector>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"
#include "sha256.h"

namespace kiv::bench {

namespace {

constexpr int KEYSTROKES = 100000;
constexpr int RUNS = 5;
constexpr std::uint32_t FILE_ID = 1, LOADED_ID = 2;

[[noreturn]] void give_up(const char* what) { fail(what); }

std::string read_whole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) give_up("opening the saved history");
    LARGE_INTEGER size;
    GetFileSizeEx(file, &size);
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        give_up("reading the saved history");
    CloseHandle(file);
    return bytes;
}

void write_whole(const std::string& path, const std::string& bytes, bool flush) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        (flush && !FlushFileBuffers(file)))
        give_up("writing the baseline's file");
    CloseHandle(file);
}

// An append of bytes to the end of path in two writes, each flushed, as a
// save after a keystroke appends its snapshot records and then its index.
void append_flushed(const std::string& path, std::size_t bytes) {
    constexpr std::size_t INDEX = 64;  // about an index of one run of rows
    const std::string data(bytes, 'k');
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    const std::size_t first = bytes > INDEX ? bytes - INDEX : bytes / 2;
    if (file == INVALID_HANDLE_VALUE || SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER ||
        !WriteFile(file, data.data(), static_cast<DWORD>(first), &written, nullptr) || !FlushFileBuffers(file) ||
        !WriteFile(file, data.data(), static_cast<DWORD>(bytes - first), &written, nullptr) || !FlushFileBuffers(file))
        give_up("appending to the baseline's file");
    CloseHandle(file);
}

// The keystrokes typing made, recorded again with kiv_push_edit from the
// document it started from, into file id: the history a load of them
// rebuilds, by the cheapest way in.
void record_edits(std::uint32_t id, const HostBlock& start, const std::vector<Typing::Edit>& edits) {
    if (!kiv_push_bytes(id, "Open", start.get(), static_cast<unsigned>(start.size()))) give_up("kiv_push_bytes");
    for (const Typing::Edit& e : edits)
        if (!kiv_push_edit(id, "Typing", e.pos, e.removed, &e.inserted, e.inserts ? 1 : 0)) give_up("kiv_push_edit");
}

template <class Body>
double median_ms(Body&& body) {
    std::vector<double> runs;
    for (int i = 0; i < RUNS; ++i) runs.push_back(time_ns(body) / 1e6);
    return median(runs);
}

}  // namespace

std::vector<Row> persist_rows(const std::string& folder) {
    const std::string path = folder + "\\kiv-bench-history", other = folder + "\\kiv-bench-baseline";
    std::vector<Row> rows;
    const double empty = heap_in_use();
    register_file(FILE_ID);
    Typing typing(1 << 20, 11);
    const HostBlock start = typing.current();
    std::vector<Typing::Edit> edits;
    edits.reserve(KEYSTROKES);
    kiv_push(FILE_ID, "Open", start.get());
    for (int i = 0; i < KEYSTROKES; ++i) {
        kiv_push(FILE_ID, "Typing", typing.next().get());
        edits.push_back(typing.last_edit());
    }
    const double held = heap_in_use() - empty;

    // Every first save rewrites: to a path the history was not saved to.
    int fresh = 0;
    const double save = median_ms([&] {
        if (!kiv_save(FILE_ID, (path + std::to_string(fresh++)).c_str())) give_up("the first save");
    });
    const std::string saved = read_whole(path + "0");
    const double write = median_ms([&] { write_whole(other, saved, false); });
    const double write_flushed = median_ms([&] { write_whole(other, saved, true); });
    rows.push_back(ratio_row("20 first save", "kiv_save of 1 MiB x 100000 keystrokes vs one WriteFile of as many bytes",
                             save, write, "ms", 1.5, "kiv flushes; the baseline does not"));
    rows.push_back(ratio_row("20 first save, flushed", "the same vs that WriteFile and FlushFileBuffers", save,
                             write_flushed, "ms", 1.5));

    const std::string last = path + std::to_string(fresh - 1);
    std::vector<double> appends;
    for (int i = 0; i < RUNS; ++i) {
        kiv_push(FILE_ID, "Typing", typing.next().get());
        appends.push_back(time_ns([&] {
                              if (!kiv_save(FILE_ID, last.c_str())) give_up("the save after a keystroke");
                          }) /
                          1e6);
    }
    rows.push_back(ratio_row("20 save after a keystroke", "kiv_save to the same file after one more push vs the first save",
                             median(appends), save, "ms", 0.01));
    const std::size_t last_size = read_whole(last).size();
    const auto appended = static_cast<std::size_t>((last_size - saved.size()) / RUNS);
    write_whole(other, saved, true);
    rows.push_back(Row{"20 save floor",
                       "an append of as many bytes to a file as large, in two writes each flushed, vs the first save",
                       median_ms([&] { append_flushed(other, appended); }), save, "ms", {}, -1,
                       "what a crash-safe append costs the disk, kiv or not"});

    const HostBlock current = typing.current();
    const double before = heap_in_use();
    // Only the load is timed: registering the file and freeing the loaded
    // history again are no part of it.
    std::vector<double> loads;
    for (int i = 0; i < RUNS; ++i) {
        register_file(LOADED_ID);
        loads.push_back(time_ns([&] {
                            if (!kiv_load(LOADED_ID, last.c_str(), current.get(), static_cast<unsigned>(current.size())))
                                give_up("the load");
                        }) /
                        1e6);
        kiv_uninitfile(LOADED_ID);
    }
    const double load = median(loads);
    const double read_hash = median_ms([&] {
        std::string bytes = read_whole(last);
        Sha256 sha;
        sha.add(current.get(), current.size());
        unsigned char digest[Sha256::DIGEST_SIZE];
        sha.finish(digest);
    });
    rows.push_back(ratio_row("20 load", "kiv_load of that history vs one ReadFile of the file and a SHA-256 of the document",
                             load, read_hash, "ms", 1.5));
    std::vector<double> replays;
    for (int i = 0; i < RUNS; ++i) {
        register_file(LOADED_ID);
        replays.push_back(time_ns([&] { record_edits(LOADED_ID, start, edits); }) / 1e6);
        kiv_uninitfile(LOADED_ID);
    }
    rows.push_back(Row{"20 load, recorded again",
                       "the 100000 keystrokes recorded again with kiv_push_edit vs the same ReadFile and SHA-256",
                       median(replays), read_hash, "ms", {}, -1, "the history a load rebuilds, made the cheapest way in"});
    rows.push_back(ratio_row("20 file size", "the saved file (deflated where it pays) vs the heap bytes the history holds",
                             static_cast<double>(last_size), held, "B", 1.0));

    kiv_uninitfile(FILE_ID);
    const double without = heap_in_use();
    register_file(FILE_ID);
    kiv_load(FILE_ID, last.c_str(), current.get(), static_cast<unsigned>(current.size()));
    const double after = heap_in_use() - without;
    rows.push_back(ratio_row("20 memory after a load", "heap held after a load vs before the save", after,
                             before - without, "B", 1.1));
    kiv_uninitfile(FILE_ID);
    for (int i = 0; i < fresh; ++i) DeleteFileA((path + std::to_string(i)).c_str());
    DeleteFileA(other.c_str());
    return rows;
}

}  // namespace kiv::bench
