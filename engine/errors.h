// Why the last call returned 0 or did nothing: the slot kiv_last_error
// reads. The entry guard (boundary.h) clears it as a call starts; the
// operations set it where they give up. Callbacks to the host keep it: what
// the host calls from inside one never changes what the outer call reports.
#pragma once

namespace kiv {

// The values of kiv.h's KIV_E_ codes (api/ checks that they agree).
enum class Error : int {
    none = 0,
    not_started = 1,
    unknown_id = 2,
    inside_callback = 3,
    other_thread = 4,
    bad_block = 5,
    out_of_memory = 6,
    bad_argument = 7,
    refused = 8,
    nothing_to_do = 9,
    no_callback = 10,
    not_empty = 11,
    nothing_saved = 12,
    file_not_found = 13,
    file_access = 14,
    disk_full = 15,
    file_io = 16,
    not_a_history = 17,
    newer_version = 18,
    truncated = 19,
    corrupt = 20,
};

// The slot belongs to the thread that started the library; calls from any
// other thread never write it (they are refused before touching anything).
void set_error(Error error);
Error last_error();

// set_error(error), then the failed call's result.
template <class Result = int>
Result fail(Error error, Result result = Result()) {
    set_error(error);
    return result;
}

// Keeps the slot as it is across a stretch that may run other entries (a
// listener, a panel command between two host calls).
class ErrorKept {
public:
    ErrorKept() : kept_(last_error()) {}
    ~ErrorKept() { set_error(kept_); }
    // What the slot says once the stretch is over.
    void replace(Error error) { kept_ = error; }
    ErrorKept(const ErrorKept&) = delete;
    ErrorKept& operator=(const ErrorKept&) = delete;

private:
    Error kept_;
};

}  // namespace kiv
