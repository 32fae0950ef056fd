# cmake -DREADOBJ=<llvm-readobj> -DLIB=<kiv.lib> -DDEF=<kiv.def> -DARCH=x86|x64
#       -P check_import_lib.cmake
# kiv.lib must be what MSVC's `lib /def:kiv.def` makes: for every export of
# kiv.def a short import entry of kiv.dll with the symbols an MSVC compiler
# refers to, the function's and its __imp_ pointer's. On x86 those carry
# the C decoration, a leading underscore, which the import name drops again
# (name type noprefix), so that the DLL's undecorated export is found.
cmake_minimum_required(VERSION 3.16)
if(ARCH STREQUAL x86)
  set(decoration _)
  set(name_type noprefix)
elseif(ARCH STREQUAL x64)
  set(decoration)
  set(name_type name)
else()
  message(FATAL_ERROR "ARCH must be x86 or x64, not '${ARCH}'")
endif()

execute_process(COMMAND ${READOBJ} ${LIB} OUTPUT_VARIABLE entries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READOBJ} ${LIB} failed")
endif()

file(STRINGS ${DEF} def_lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
if(NOT def_lines)
  message(FATAL_ERROR "no exports in ${DEF}")
endif()
set(failures)
foreach(line IN LISTS def_lines)
  string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*" name "${line}")
  set(symbol ${decoration}${name})
  if(NOT entries MATCHES "File: kiv\\.dll\nFormat: COFF-import-file\nType: code\nName type: ${name_type}\nSymbol: __imp_${symbol}\nSymbol: ${symbol}\n")
    list(APPEND failures ${name})
  endif()
endforeach()
string(REGEX MATCHALL "Format: COFF-import-file" imports "${entries}")
list(LENGTH imports import_count)
list(LENGTH def_lines def_count)
if(NOT import_count EQUAL def_count)
  list(APPEND failures "${import_count} import entries for ${def_count} exports")
endif()

if(failures)
  list(JOIN failures ", " text)
  message(FATAL_ERROR "${LIB} is not an MSVC import library of kiv.def for ${ARCH}: ${text}")
endif()
message(STATUS "${LIB}: MSVC import library, ${def_count} ${ARCH} exports of kiv.dll")
