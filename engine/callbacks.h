// The host's callbacks as the engine holds them: the same function types as
// RestoreProc and ExtractProc in the public header (api/ checks that they
// are), without including it.
#pragma once

#ifdef _WIN32
#define KIV_CDECL __cdecl
#else
#define KIV_CDECL
#endif

namespace kiv {

using RestoreCallback = int(KIV_CDECL*)(unsigned int id, const char* operation, const void* data,
                                        unsigned int size);
using ExtractCallback = int(KIV_CDECL*)(unsigned int id, const char* operation, const void* data,
                                        int zero);

}  // namespace kiv
