// zlib's streams allocate from the heap everything else of kiv's comes from.
#pragma once
#include <zlib.h>

#include <cstdint>

#include "heap.h"

namespace kiv {

inline z_stream zlib_stream() {
    z_stream stream{};
    stream.zalloc = [](voidpf, uInt items, uInt size) -> voidpf {
        std::uint64_t bytes = std::uint64_t(items) * size;
        return bytes > SIZE_MAX ? nullptr : heap_alloc(static_cast<std::size_t>(bytes));
    };
    stream.zfree = [](voidpf, voidpf block) { heap_free(block); };
    return stream;
}

}  // namespace kiv
