// The test host: runs an Op on the library, answers the library's callbacks
// from the input and logs every callback with the bytes it was handed, so
// that the model can be held against it. Inside a callback it may call back
// into the library once.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "fuzz_ops.h"

namespace kiv::fuzz {

// One call of a RestoreProc or ExtractProc, in the order they happened.
struct HostCall {
    bool extract = false;
    std::uint32_t id = 0;
    std::string operation;
    // The snapshot as the host has it: size bytes for a restore and an
    // extract; for a range restore, the host's document patched by the range.
    std::string bytes;
    std::uint32_t fourth = 0;  // the size of a restore and an extract; a range's new_total
    int verdict = 1;
    bool nested = false;  // the host called into the library from the callback
    Op nested_op;
    long long nested_result = 0;
};

struct Host {
    ByteStream* input = nullptr;
    std::uint32_t next_serial = 0;
    int depth = 0;                // callbacks now running
    bool probing = false;         // callbacks answer 1 and read no input
    std::vector<HostCall> calls;  // of the current top-level op
    // An allocation that fails during the next kiv_push made outside
    // callbacks (pending_failures > 0) once pending_after succeeded, and
    // whether the heap refused one during the op now running.
    int pending_failures = 0;
    int pending_after = 0;
    bool allocation_refused = false;
    // The document the host shows for each id: what it last pushed, or
    // what its last accepted restore made of it.
    std::map<std::uint32_t, std::string> documents;
};

Host& host();

// Runs op on the library and returns its result (0 for calls without one,
// 1 or 0 for whether kiv_init started the library). Resolves op.rows.
long long run_on_engine(Op& op);

}  // namespace kiv::fuzz
