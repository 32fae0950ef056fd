// Calls a function the way a C caller on 32-bit Windows does, pushing its
// 32-bit arguments right to left and removing them itself afterwards, and
// measures where the callee left the stack pointer. A cdecl callee leaves it
// where it found it; a stdcall callee would have popped its arguments.
#pragma once
#include <cstdint>
#include <type_traits>

namespace kiv_test {

struct CdeclCall {
    std::uint32_t result;  // EAX
    std::int32_t stack_error;  // bytes the callee moved ESP by; 0 for cdecl
};

// Only where the call can be made by hand (32-bit x86, GNU assembler syntax).
bool cdecl_probe_available();

// skew: bytes the call site lies below a 16-byte boundary.
CdeclCall call_with_words(const void* function, const std::uint32_t* words, std::uint32_t count,
                          std::uint32_t skew = 0);

template <class T>
std::uint32_t as_word(T value) {
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint32_t>(value);
}

template <class Function, class... Args>
CdeclCall call_cdecl(Function function, Args... args) {
    const std::uint32_t words[] = {as_word(args)..., 0};
    return call_with_words(reinterpret_cast<const void*>(function), words, sizeof...(Args));
}

// The same call with the stack only 4-byte aligned at the call site.
template <class Function, class... Args>
CdeclCall call_cdecl_skewed(std::uint32_t skew, Function function, Args... args) {
    const std::uint32_t words[] = {as_word(args)..., 0};
    return call_with_words(reinterpret_cast<const void*>(function), words, sizeof...(Args), skew);
}

}  // namespace kiv_test
