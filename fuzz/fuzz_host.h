// The test host: runs an Op on the engine, answers the engine's callbacks from
// the input, and logs every callback so that the model can be held against
// it. Inside a callback it may call back into the library once.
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
    std::uint32_t serial = 0;  // of the snapshot handed over
    std::uint32_t size = 0;    // of that snapshot (ExtractProc is given 0)
    int verdict = 1;
    bool nested = false;  // the host called into the library from the callback
    Op nested_op;
    long long nested_result = 0;
};

struct Host {
    ByteStream* input = nullptr;
    std::uint32_t next_serial = 0;
    int depth = 0;  // callbacks now running
    std::vector<HostCall> calls;  // of the current top-level op
    // The serial of each snapshot copy the engine made, by its address.
    std::map<const void*, std::uint32_t> copy_serials;
};

Host& host();

// Runs op on the engine and returns its result (0 for calls without one,
// 1 or 0 for whether kiv_init gave a list). Resolves op.rows.
long long run_on_engine(Op& op);

}  // namespace kiv::fuzz
