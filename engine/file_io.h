// The files a saved history goes to, as the engine sees them: the platform
// fills these in (file_posix.cpp natively, api/file_win.cpp in kiv.dll).
// Paths are the host's, in its code page.
#pragma once
#include <cstdint>

#include "heap.h"
#include "persist_error.h"

namespace kiv {

// The whole file at path, in one heap block; size 0 with a null block for
// an empty file.
PersistError read_whole_file(const char* path, HeapBlock& bytes, std::uint64_t& size);

// A file being written: an existing one opened to append at a known end, or
// a new one beside its destination that replace() moves over it. A new one
// that is never moved into place is deleted when the object goes.
class OutputFile {
public:
    OutputFile() = default;
    // Moving and closing are the same on every platform; close() is each one's own.
    OutputFile(OutputFile&& other) noexcept : handle_(other.handle_), temp_path_(std::move(other.temp_path_)) {
        other.handle_ = INVALID;
    }
    OutputFile& operator=(OutputFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            temp_path_ = std::move(other.temp_path_);
            other.handle_ = INVALID;
        }
        return *this;
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { close(); }

    // path opened for writing at end; whatever lies beyond end (a torn
    // append) is cut off. Fails when the file is shorter than end.
    static PersistError open_append(const char* path, std::uint64_t end, OutputFile& out);
    // A new, empty file in path's folder.
    static PersistError create_beside(const char* path, OutputFile& out);

    explicit operator bool() const { return handle_ != INVALID; }
    PersistError read_at(std::uint64_t offset, void* into, std::uint32_t size);
    PersistError write(const void* data, std::uint32_t size);
    // Down to the disk, not only into the system's cache.
    PersistError flush();
    // Cuts the file back to end (an append given up).
    PersistError truncate(std::uint64_t end);
    // A new file only: flushed, closed and moved over path, which it
    // replaces whole or not at all.
    PersistError replace(const char* path);
    // Forgets the file without deleting it, as a process that dies would.
    void abandon();

private:
    static constexpr std::intptr_t INVALID = -1;
    void close();

    std::intptr_t handle_ = INVALID;
    HeapBlock temp_path_;  // a new file's own name, until it is moved
};

}  // namespace kiv
