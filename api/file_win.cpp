// The files of saved histories in kiv.dll: CreateFileA with the host's code
// page paths, FlushFileBuffers before a save counts as done, and MoveFileExA
// with MOVEFILE_WRITE_THROUGH, which replaces the old file whole or not at
// all and returns once the move is on the disk.
#include <windows.h>

#include <cstring>

#include "file_io.h"

namespace kiv {

namespace {

// Must run straight after the failing call, since any later Win32 call may overwrite the thread's
// error code. Codes not listed come out as io.
PersistError from_last_error() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return PersistError::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return PersistError::access;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return PersistError::disk_full;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return PersistError::no_memory;
    }
    return PersistError::io;
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Closes the file on every return path of read_whole_file. It can't be copied, so one handle is
// never closed twice.
class ReadHandle {
public:
    explicit ReadHandle(HANDLE handle) : handle_(handle) {}
    ~ReadHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Counts from the start of the file. Moving past the end succeeds too and leaves the length as it
// is until something is written or the end is set there.
bool seek(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

// On any error bytes is empty and size 0. An empty file gives the same two values but returns
// none, so callers must look at the result and not at the pointer.
PersistError read_whole_file(const char* path, HeapBlock& bytes, std::uint64_t& size) {
    bytes.reset();
    size = 0;
    ReadHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return from_last_error();
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file.get(), &length)) return from_last_error();
    // Handled before the allocation: malloc(0) may return null, which would pass for a lack of
    // memory.
    if (length.QuadPart == 0) return PersistError::none;
    // Matters in a 32-bit build, where the cast to size_t below would cut a length of 4 GiB or
    // more down to a small block.
    if (static_cast<std::uint64_t>(length.QuadPart) > SIZE_MAX) return PersistError::no_memory;
    const auto total = static_cast<std::uint64_t>(length.QuadPart);
    bytes.reset(heap_alloc(static_cast<std::size_t>(total)));
    if (!bytes) return PersistError::no_memory;
    std::uint64_t done = 0;
    while (done < total) {
        // ReadFile takes a 32-bit count, so one call asks for 1 GiB at most: a 2.5 GiB file takes
        // at least three reads, of 1, 1 and 0.5 GiB.
        const DWORD want = static_cast<DWORD>(total - done < 0x40000000u ? total - done : 0x40000000u);
        DWORD got = 0;
        // A successful read of 0 bytes means the file has shrunk since its length was taken;
        // without this test the loop would never end.
        if (!ReadFile(file.get(), static_cast<char*>(bytes.get()) + done, want, &got, nullptr) || got == 0) {
            PersistError error = got == 0 ? PersistError::io : from_last_error();
            bytes.reset();
            return error;
        }
        done += got;
    }
    size = total;
    return PersistError::none;
}

// The handle goes first: create_beside opens its file without sharing, so a delete would fail
// while it is open. A file from open_append has no temp_path_ and stays on the disk.
void OutputFile::close() {
    if (handle_ != INVALID) CloseHandle(handle_of(handle_));
    handle_ = INVALID;
    if (temp_path_) DeleteFileA(static_cast<const char*>(temp_path_.get()));
    temp_path_.reset();
}

// Unlike close, leaves a temporary file on the disk.
void OutputFile::abandon() {
    if (handle_ != INVALID) CloseHandle(handle_of(handle_));
    handle_ = INVALID;
    temp_path_.reset();
}

// Prepares the file for writing at end and drops whatever lies behind it. With end 800, a file of
// 1000 bytes is cut to 800, while one of 700 is refused with io. Once opened, the handle belongs
// to out, even when a later step fails.
PersistError OutputFile::open_append(const char* path, std::uint64_t end, OutputFile& out) {
    out = OutputFile();
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return from_last_error();
    out.handle_ = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length) || static_cast<std::uint64_t>(length.QuadPart) < end) return PersistError::io;
    if (static_cast<std::uint64_t>(length.QuadPart) > end) {
        if (PersistError cut = out.truncate(end); cut != PersistError::none) return cut;
    }
    return seek(file, end) ? PersistError::none : from_last_error();
}

PersistError OutputFile::create_beside(const char* path, OutputFile& out) {
    out = OutputFile();
    // A name of its own in the same folder, so that the move never crosses
    // volumes; a clash with a leftover of a dead process takes the next one.
    const std::size_t length = std::strlen(path);
    // The suffix needs at most 17 bytes: 5 for ".kiv-", 8 hex digits, a dash, 2 digits and the
    // closing zero.
    HeapBlock name(heap_alloc(length + 32));
    if (!name) return PersistError::no_memory;
    auto* text = static_cast<char*>(name.get());
    std::memcpy(text, path, length);
    const DWORD process = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wsprintfA(text + length, ".kiv-%lx-%u", static_cast<unsigned long>(process), attempt);
        // CREATE_NEW fails on an existing name, so another file is never opened or emptied by
        // mistake.
        HANDLE file = CreateFileA(text, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            out.handle_ = reinterpret_cast<std::intptr_t>(file);
            out.temp_path_ = std::move(name);
            return PersistError::none;
        }
        // Only a taken name is worth another number; a missing folder or denied access would fail
        // all 100 times.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return from_last_error();
    }
    return PersistError::io;
}

// Puts the file position back afterwards, so that the next write continues where the last one
// ended. A short read counts as io.
PersistError OutputFile::read_at(std::uint64_t offset, void* into, std::uint32_t size) {
    HANDLE file = handle_of(handle_);
    LARGE_INTEGER here{}, zero{};
    if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT) || !seek(file, offset)) return from_last_error();
    DWORD got = 0;
    const BOOL read = ReadFile(file, into, size, &got, nullptr);
    // Settled before seeking back, which could overwrite the read's error code.
    const PersistError error = read ? (got == size ? PersistError::none : PersistError::io) : from_last_error();
    if (!seek(file, static_cast<std::uint64_t>(here.QuadPart))) return from_last_error();
    return error;
}

PersistError OutputFile::write(const void* data, std::uint32_t size) {
    const auto* at = static_cast<const char*>(data);
    // Goes on after a partial write; a write that takes nothing ends the loop with io instead of
    // repeating forever.
    while (size) {
        DWORD done = 0;
        if (!WriteFile(handle_of(handle_), at, size, &done, nullptr)) return from_last_error();
        if (done == 0) return PersistError::io;
        at += done;
        size -= done;
    }
    return PersistError::none;
}

PersistError OutputFile::flush() {
    return FlushFileBuffers(handle_of(handle_)) ? PersistError::none : from_last_error();
}

// Leaves the file position at end, where the next write goes.
PersistError OutputFile::truncate(std::uint64_t end) {
    HANDLE file = handle_of(handle_);
    return seek(file, end) && SetEndOfFile(file) ? PersistError::none : from_last_error();
}

// Works only on a file from create_beside. The data is flushed before the move, so the new name
// never stands for contents still in the cache, and the unshared handle is closed because it would
// block the move. After a failed move temp_path_ is still set, so close deletes the temporary
// file.
PersistError OutputFile::replace(const char* path) {
    if (!temp_path_) return PersistError::io;
    if (PersistError flushed = flush(); flushed != PersistError::none) return flushed;
    CloseHandle(handle_of(handle_));
    handle_ = INVALID;
    if (!MoveFileExA(static_cast<const char*>(temp_path_.get()), path,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return from_last_error();
    temp_path_.reset();
    return PersistError::none;
}

}  // namespace kiv
