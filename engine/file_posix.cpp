// The files of saved histories on POSIX systems (the native build).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "file_io.h"

namespace kiv {

namespace {

// Folds errno into the few results callers tell apart; a value outside these groups, such as
// EMFILE or EISDIR, comes back as io.
PersistError from_errno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return PersistError::not_found;
    case EACCES:
    case EPERM:
    case EROFS: return PersistError::access;
    case ENOSPC:
    case EDQUOT: return PersistError::disk_full;
    case ENOMEM: return PersistError::no_memory;
    }
    return PersistError::io;
}

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The folder of path, for the fsync that makes a rename durable.
void sync_folder(const char* path) {
    // The folder is what precedes the last slash: "/tmp/a" gives "/tmp", "/a" has length 0 and
    // gives "/", and a bare "a" gives ".". A folder too long for the buffer, or one that can't be
    // opened, is skipped without an error, since the rename has already happened by then.
    const char* slash = std::strrchr(path, '/');
    std::size_t length = slash ? static_cast<std::size_t>(slash - path) : 0;
    char folder[4096];
    if (length >= sizeof folder) return;
    if (length == 0) {
        folder[0] = slash ? '/' : '.';
        folder[1] = '\0';
    } else {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

}  // namespace

PersistError read_whole_file(const char* path, HeapBlock& bytes, std::uint64_t& size) {
    bytes.reset();
    size = 0;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return from_errno(errno);
    struct stat status;
    PersistError result = PersistError::none;
    // open() with O_RDONLY succeeds on a directory too, so the file type has to be checked here
    // before st_size is used as a length.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result = S_ISDIR(status.st_mode) ? PersistError::access : PersistError::io;
    } else if (status.st_size > 0) {
        auto length = static_cast<std::uint64_t>(status.st_size);
        // Where size_t has 32 bits, a larger length would be cut by the cast below and the block
        // would be too small for the read loop.
        if (length > SIZE_MAX) {
            result = PersistError::no_memory;
        } else {
            bytes.reset(heap_alloc(static_cast<std::size_t>(length)));
            if (!bytes) result = PersistError::no_memory;
            std::uint64_t done = 0;
            // pread may return fewer bytes than asked, so each turn continues at done. Getting 0
            // before length is reached means the file shrank after fstat, which counts as io.
            while (result == PersistError::none && done < length) {
                ssize_t got = pread(fd, static_cast<char*>(bytes.get()) + done,
                                    static_cast<std::size_t>(length - done), static_cast<off_t>(done));
                if (got <= 0) result = got == 0 ? PersistError::io : from_errno(errno);
                else done += static_cast<std::uint64_t>(got);
            }
            // size is set only after a full read; a partly filled block is freed, so a failure
            // leaves a null block and size 0.
            if (result == PersistError::none) size = length;
            else bytes.reset();
        }
    }
    ::close(fd);
    return result;
}

// temp_path_ is set only while a new file still has its temporary name, so a file opened by
// open_append is closed but never unlinked. Both members are reset, which makes a second call
// harmless.
void OutputFile::close() {
    if (handle_ != INVALID) ::close(fd_of(handle_));
    handle_ = INVALID;
    if (temp_path_) unlink(static_cast<const char*>(temp_path_.get()));
    temp_path_.reset();
}

void OutputFile::abandon() {
    if (handle_ != INVALID) ::close(fd_of(handle_));
    handle_ = INVALID;
    temp_path_.reset();
}

PersistError OutputFile::open_append(const char* path, std::uint64_t end, OutputFile& out) {
    // Assigning an empty object closes whatever out held before, and deletes it if it was a new
    // file not yet moved.
    out = OutputFile();
    int fd = open(path, O_RDWR);
    if (fd < 0) return from_errno(errno);
    // out owns the descriptor before the checks below, so their early returns don't leak it.
    out.handle_ = fd;
    struct stat status;
    if (fstat(fd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) < end) return PersistError::io;
    if (static_cast<std::uint64_t>(status.st_size) > end) {
        if (PersistError cut = out.truncate(end); cut != PersistError::none) return cut;
    }
    // write() continues from the file position, which is 0 after open and isn't moved by
    // ftruncate; without the seek, the append would overwrite the start of the file.
    if (lseek(fd, static_cast<off_t>(end), SEEK_SET) < 0) return from_errno(errno);
    return PersistError::none;
}

PersistError OutputFile::create_beside(const char* path, OutputFile& out) {
    out = OutputFile();
    static const char suffix[] = ".kiv-XXXXXX";
    std::size_t length = std::strlen(path);
    // sizeof suffix counts the terminating NUL, so "a.txt" takes 5 + 12 bytes. Keeping the path's
    // folder lets replace() rename within one file system.
    HeapBlock name(heap_alloc(length + sizeof suffix));
    if (!name) return PersistError::no_memory;
    auto* text = static_cast<char*>(name.get());
    std::memcpy(text, path, length);
    std::memcpy(text + length, suffix, sizeof suffix);
    int fd = mkstemp(text);
    if (fd < 0) return from_errno(errno);
    out.handle_ = fd;
    // Handed over only once mkstemp has created the file and written its real name into the block,
    // so close() can't unlink a name that was never made.
    out.temp_path_ = std::move(name);
    return PersistError::none;
}

PersistError OutputFile::read_at(std::uint64_t offset, void* into, std::uint32_t size) {
    // pread leaves the file position alone, so a read between two writes doesn't disturb where the
    // next one lands.
    ssize_t got = pread(fd_of(handle_), into, size, static_cast<off_t>(offset));
    if (got < 0) return from_errno(errno);
    return static_cast<std::uint32_t>(got) == size ? PersistError::none : PersistError::io;
}

PersistError OutputFile::write(const void* data, std::uint32_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size) {
        // A write may take only part of the data; at and size advance by what was taken. EINTR
        // means nothing was written, so the same bytes are tried again.
        ssize_t done = ::write(fd_of(handle_), at, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return from_errno(errno);
        }
        at += done;
        size -= static_cast<std::uint32_t>(done);
    }
    return PersistError::none;
}

PersistError OutputFile::flush() { return fsync(fd_of(handle_)) == 0 ? PersistError::none : from_errno(errno); }

PersistError OutputFile::truncate(std::uint64_t end) {
    return ftruncate(fd_of(handle_), static_cast<off_t>(end)) == 0 ? PersistError::none : from_errno(errno);
}

PersistError OutputFile::replace(const char* path) {
    if (!temp_path_) return PersistError::io;
    // The data must reach the disk before the rename, or a crash could leave path naming a file
    // with missing contents. On each failure from here to the rename, temp_path_ stays set, so the
    // temporary file is deleted when the object closes.
    if (PersistError flushed = flush(); flushed != PersistError::none) return flushed;
    if (::close(fd_of(handle_)) != 0) {
        handle_ = INVALID;
        return from_errno(errno);
    }
    handle_ = INVALID;
    if (rename(static_cast<const char*>(temp_path_.get()), path) != 0) return from_errno(errno);
    // The temporary name no longer belongs to this object, so close() must not unlink it.
    temp_path_.reset();
    sync_folder(path);
    return PersistError::none;
}

}  // namespace kiv
