#include "cdecl_call.h"

#if defined(__GNUC__) && defined(__i386__)
#define KIV_CDECL_PROBE 1

// thunk(function, words, count, stack_error, skew): EBX keeps the stack
// pointer that a cdecl callee must return with, the call site being aligned
// to 16 bytes as compilers do, less skew bytes (4, 8 or 12: the 4-byte
// alignment that is all a 32-bit Windows caller promises).
extern "C" __attribute__((naked, noinline)) std::uint32_t kiv_test_cdecl_thunk(
    const void*, const std::uint32_t*, std::uint32_t, std::int32_t*, std::uint32_t) {
    __asm__(R"(
    .intel_syntax noprefix
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    mov esi, [ebp + 12]
    mov ecx, [ebp + 16]
    and esp, -16
    lea eax, [ecx * 4]
    neg eax
    and eax, 15
    sub esp, eax
    sub esp, [ebp + 24]
    mov ebx, esp
    test ecx, ecx
    jz 2f
1:  push dword ptr [esi + ecx * 4 - 4]
    dec ecx
    jnz 1b
2:  call dword ptr [ebp + 8]
    mov ecx, [ebp + 16]
    lea ecx, [esp + ecx * 4]
    sub ecx, ebx
    mov edx, [ebp + 20]
    mov [edx], ecx
    lea esp, [ebp - 12]
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
    .att_syntax prefix
    )");
}
#endif

namespace kiv_test {

bool cdecl_probe_available() {
#ifdef KIV_CDECL_PROBE
    return true;
#else
    return false;
#endif
}

CdeclCall call_with_words(const void* function, const std::uint32_t* words, std::uint32_t count,
                          std::uint32_t skew) {
    CdeclCall call{0, 0};
#ifdef KIV_CDECL_PROBE
    call.result = kiv_test_cdecl_thunk(function, words, count, &call.stack_error, skew);
#else
    (void)function;
    (void)words;
    (void)count;
    (void)skew;
#endif
    return call;
}

}  // namespace kiv_test
