// Saving a history to a file and loading it back (persist_save.cpp,
// persist_load.cpp), in the format of persist_format.h.
#pragma once
#include <cstdint>

#include "history.h"
#include "persist_error.h"

namespace kiv {

// The export bodies of kiv_save and kiv_load: 1 saved; 1 loaded as saved,
// 2 loaded with current recorded as "Changed outside kiv"; 0 with the
// library's persist_error set otherwise.
int save_history(std::uint32_t id, const char* path);
int load_history(std::uint32_t id, const char* path, const void* current, std::uint32_t size);

// How saves behave, for the tests and benchmarks.
struct PersistOptions {
    bool compress = true;  // deflate the middles that shrink by it
    double compact_above = 1.5;  // a file this many times what a rewrite writes is rewritten
};
PersistOptions& persist_options();

// Stops the writer as a dying process or a full disk would: once crash_after
// bytes of a save reached the file, nothing more is written, flushed, moved
// or cleaned up; past full_after bytes every write fails as on a full disk.
// Negative: no limit. written counts the bytes of the current save.
struct WriteFaults {
    std::int64_t crash_after = -1;
    std::int64_t full_after = -1;
    std::uint64_t written = 0;
    bool crashed = false;
};
WriteFaults& write_faults();

// The text of the snapshot a load records when the document differs.
const char* changed_outside_text(bool chinese);

}  // namespace kiv
