// Why a save or a load did not happen: one code per cause, kept by the
// library for the host to ask for after a 0.
#pragma once
#include "errors.h"

namespace kiv {

enum class PersistError {
    none = 0,
    argument,       // null or empty path, a null document of more than 0 bytes
    unknown_id,     // no file is registered with the id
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
};

// kiv_last_error's code for it.
inline Error error_of(PersistError error) {
    switch (error) {
    case PersistError::none: return Error::none;
    case PersistError::argument: return Error::bad_argument;
    case PersistError::unknown_id: return Error::unknown_id;
    case PersistError::not_empty: return Error::not_empty;
    case PersistError::nothing_saved: return Error::nothing_saved;
    case PersistError::not_found: return Error::file_not_found;
    case PersistError::access: return Error::file_access;
    case PersistError::disk_full: return Error::disk_full;
    case PersistError::io: return Error::file_io;
    case PersistError::not_history: return Error::not_a_history;
    case PersistError::newer_version: return Error::newer_version;
    case PersistError::truncated: return Error::truncated;
    case PersistError::corrupt: return Error::corrupt;
    case PersistError::no_memory: return Error::out_of_memory;
    }
    return Error::file_io;
}

}  // namespace kiv
