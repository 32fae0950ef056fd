// Loading a saved history into a registered file whose history is empty:
// read and checked on the side (persist_read.cpp), then put in place whole,
// with the host's document recorded on top when it is not the one that was
// current when saved.
#include <cstring>

#include "boundary.h"
#include "clock.h"
#include "file_io.h"
#include "history_view.h"
#include "persist.h"
#include "persist_format.h"
#include "persist_read.h"
#include "snapshot_delta.h"

namespace kiv {

const char* changed_outside_text(bool chinese) {
    return chinese ? "\xD4\xDA\xCD\xE2\xB2\xBF\xB8\xFC\xB8\xC4"  // "在外部更改" in code page 936
                   : "Changed outside kiv";
}

namespace {

bool same_bytes(const SnapshotData& data, const unsigned char* current, std::uint32_t size) {
    if (data.size() != size) return false;
    if (size == 0) return true;
    std::uint32_t at = 0;
    return for_each_piece(data, 0, size, [&](const unsigned char* bytes, std::uint32_t length) {
        bool same = std::memcmp(bytes, current + at, length) == 0;
        at += length;
        return same;
    });
}

// Whether current is the document the history was saved with: the digest
// first where the file has one, then the bytes.
bool is_saved_current(const ReadHistory& read, const unsigned char* current, std::uint32_t size) {
    const SnapshotData& saved = read.rows[static_cast<std::size_t>(read.position)].data;
    if (read.version > format::LAST_WITH_DIGEST) return same_bytes(saved, current, size);
    unsigned char digest[Sha256::DIGEST_SIZE];
    Sha256 sha;
    if (size) sha.add(current, size);
    sha.finish(digest);
    return std::memcmp(digest, read.digest, sizeof digest) == 0 && same_bytes(saved, current, size);
}

// Records current as the newest snapshot, an edit of the saved current one.
bool record_changed(ReadHistory& read, const unsigned char* current, std::uint32_t size) {
    const Snapshot& saved = read.rows[static_cast<std::size_t>(read.position)];
    SnapshotData data = SnapshotData::edit_of(saved.data, current, size);
    if (data.empty()) return false;
    OperationName name = OperationName::of(changed_outside_text(library().chinese_ui != 0), read.rows);
    if (!name) return false;
    // Room for it was made by read_history.
    read.rows.emplace_back_in_room(std::move(data), std::move(name), current_time());
    read.position = static_cast<int>(read.rows.size()) - 1;
    read.mode = MODE_RECORDED;
    return true;
}

void put_in_place(FileHistory& history, ReadHistory& read, const char* path) {
    history.snapshots = std::move(read.rows);
    history.checkpoints = std::move(read.checkpoints);
    history.position = read.position;
    history.mode = read.mode;
    history.saved_position = read.saved_position;
    history.on_disk = read.on_disk;
    SavedFile& saved = history.saved_file;
    saved = SavedFile();
    std::memcpy(saved.path, path, std::strlen(path) + 1);  // path_fits
    saved.length = read.length;
    saved.snapshots = read.snapshots;
    saved.version = read.version;
    std::memcpy(saved.tail, read.tail, sizeof saved.tail);
    if (library().is_shown(history)) {
        ViewBatch batch;
        panel_clear();
        show_history(history);
    }
}

PersistError load(FileHistory& history, const char* path, const unsigned char* current, std::uint32_t size,
                  int& result) {
    HeapBlock file;
    std::uint64_t file_size = 0;
    if (PersistError error = read_whole_file(path, file, file_size); error != PersistError::none) return error;
    ReadHistory read;
    const auto* bytes = static_cast<const unsigned char*>(file.get());
    if (PersistError error = read_history(bytes, file_size, 1, read); error != PersistError::none) return error;
    file.reset();  // the history holds what it needs
    result = 1;
    if (!is_saved_current(read, current, size)) {
        if (!record_changed(read, current, size)) return PersistError::no_memory;
        result = 2;
    }
    put_in_place(history, read, path);
    return PersistError::none;
}

}  // namespace

int load_history(std::uint32_t id, const char* path, const void* current, std::uint32_t size) {
    Library& lib = library();
    FileHistory* history = find_history(id);
    PersistError error = PersistError::none;
    int result = 0;
    if (!lib.started) return fail(Error::not_started);
    if (!history) error = PersistError::unknown_id;
    else if (!path || !*path || !path_fits(path) || (!current && size)) error = PersistError::argument;
    else if (history->count() != 0) error = PersistError::not_empty;
    else error = load(*history, path, static_cast<const unsigned char*>(current), size, result);
    lib.persist_error = error;
    set_error(error_of(error));
    return error == PersistError::none ? result : 0;
}

}  // namespace kiv
