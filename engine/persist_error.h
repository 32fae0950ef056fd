// Why a save or a load did not happen: one code per cause, kept by the
// library for the host to ask for after a 0.
#pragma once

namespace kiv {

enum class PersistError {
    none = 0,
    argument,       // null or empty path, a document of 0 bytes, an unregistered id
    not_empty,      // a load into a history that already holds snapshots
    nothing_saved,  // a save of a history without snapshots
    not_found,      // no such file, or no such folder
    access,         // the file or its folder may not be read or written
    disk_full,
    io,             // any other failure of the file system
    not_history,    // the file's first bytes are not those of a saved history
    newer_version,  // written by a newer kiv
    truncated,      // the file ends before its first complete save
    corrupt,        // a checksum mismatch, or records that contradict each other
    no_memory,
    refused,        // inside a callback, on another thread, before kiv_init
};

}  // namespace kiv
