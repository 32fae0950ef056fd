# The kiv SDK as a CMake package. A host writes
#
#   find_package(kiv REQUIRED)
#   target_link_libraries(app PRIVATE kiv::kiv)
#
# with the SDK's folder on CMAKE_PREFIX_PATH (or kiv_DIR set to this file's
# folder). kiv::kiv is kiv.dll of the host's architecture (x86 or x64), with
# the import library of the host's toolchain and kiv.h on its include path.
# The import library is kiv.lib for every compiler that is MSVC or simulates
# it (cl, clang-cl, and clang's GNU-style driver for *-windows-msvc, for
# which CMake leaves MSVC unset), since their linker (link or lld-link) wants
# MSVC's objects; libkiv.dll.a for MinGW.
get_filename_component(_kiv_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT WIN32)
  set(kiv_FOUND FALSE)
  set(kiv_NOT_FOUND_MESSAGE "kiv is a Windows DLL: configure the host for Windows")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_kiv_arch x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_kiv_arch x86)
else()
  set(kiv_FOUND FALSE)
  set(kiv_NOT_FOUND_MESSAGE "no language enabled tells the host's pointer size")
endif()

if(DEFINED _kiv_arch)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_kiv_implib ${_kiv_root}/${_kiv_arch}/kiv.lib)
  else()
    set(_kiv_implib ${_kiv_root}/${_kiv_arch}/libkiv.dll.a)
  endif()
  set(_kiv_dll ${_kiv_root}/${_kiv_arch}/kiv.dll)
  if(NOT EXISTS ${_kiv_dll} OR NOT EXISTS ${_kiv_implib})
    set(kiv_FOUND FALSE)
    set(kiv_NOT_FOUND_MESSAGE "this SDK (${_kiv_root}) has no ${_kiv_arch} kiv.dll and ${_kiv_implib}")
  elseif(NOT TARGET kiv::kiv)
    add_library(kiv::kiv SHARED IMPORTED)
    set_target_properties(kiv::kiv PROPERTIES
      IMPORTED_LOCATION ${_kiv_dll}
      IMPORTED_IMPLIB ${_kiv_implib}
      INTERFACE_INCLUDE_DIRECTORIES ${_kiv_root}/include)
  endif()
endif()

unset(_kiv_root)
unset(_kiv_arch)
unset(_kiv_implib)
unset(_kiv_dll)
