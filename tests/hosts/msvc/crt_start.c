/* What an MSVC host gets from its C run-time's static part (msvcrt.lib or
 * libucrt.lib with vcruntime), which Debian does not ship: the entry point
 * that calls main, and printf and sprintf, which the Universal CRT exports
 * only as __stdio_common_* (MSVC's headers define them inline over those).
 * Compiled with clang-cl; the hosts link it with the stand-in import
 * libraries of this folder. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

/* The options MSVC's headers pass: none for printf; sprintf terminates
 * its output as the legacy function did. */
#define PRINTF_OPTIONS 0u
#define LEGACY_VSPRINTF_NULL_TERMINATION 1u

int __cdecl __stdio_common_vsprintf(unsigned __int64 options, char *buffer, size_t count,
                                    const char *format, _locale_t locale, va_list args);

int main(void);

int __cdecl printf(const char *format, ...) {
    va_list args;
    int written;
    va_start(args, format);
    written = __stdio_common_vfprintf(PRINTF_OPTIONS, stdout, format, NULL, args);
    va_end(args);
    return written;
}

int __cdecl sprintf(char *buffer, const char *format, ...) {
    va_list args;
    int written;
    va_start(args, format);
    written = __stdio_common_vsprintf(PRINTF_OPTIONS | LEGACY_VSPRINTF_NULL_TERMINATION, buffer,
                                      (size_t)-1, format, NULL, args);
    va_end(args);
    return written;
}

/* The console entry point lld-link looks for. exit flushes stdout. */
void __cdecl mainCRTStartup(void) { exit(main()); }
