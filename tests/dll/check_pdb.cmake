# cmake -DREADOBJ=<llvm-readobj> -DPDBUTIL=<llvm-pdbutil> -DDLL=<kiv.dll> -DPDB=<kiv.pdb>
#       -DDEF=<kiv.def> -DARCH=x86|x64 -P check_pdb.cmake
# kiv.pdb belongs to the kiv.dll beside it: the DLL's debug directory names
# kiv.pdb (a bare name: debuggers look beside the DLL and on their symbol
# path) with the GUID and age the PDB carries, which is how WinDbg and
# Visual Studio match them. The PDB names every export; the DLL is stripped
# (no COFF symbol table, no DWARF sections).
cmake_minimum_required(VERSION 3.16)
set(failures)

execute_process(COMMAND ${READOBJ} --file-headers --sections --coff-debug-directory ${DLL}
  OUTPUT_VARIABLE dll RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READOBJ} cannot read ${DLL}")
endif()
if(NOT dll MATCHES "PDBGUID: \\(([0-9A-F ]+)\\)\n[ \t]*PDBAge: ([0-9]+)\n[ \t]*PDBFileName: ([^\n]*)\n")
  message(FATAL_ERROR "${DLL} has no CodeView debug directory entry")
endif()
set(bytes ${CMAKE_MATCH_1})
set(dll_age ${CMAKE_MATCH_2})
set(dll_pdb_name ${CMAKE_MATCH_3})
string(REPLACE " " ";" bytes "${bytes}")
list(LENGTH bytes count)
if(NOT count EQUAL 16)
  message(FATAL_ERROR "${DLL}: a GUID of ${count} bytes")
endif()
# The GUID's first three fields are stored little-endian.
set(guid)
foreach(index 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10 11 12 13 14 15)
  if(index STREQUAL -)
    string(APPEND guid -)
  else()
    list(GET bytes ${index} byte)
    string(APPEND guid ${byte})
  endif()
endforeach()

execute_process(COMMAND ${PDBUTIL} dump --summary ${PDB}
  OUTPUT_VARIABLE summary RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT summary MATCHES "\n[ \t]*Age: ([0-9]+)\n[ \t]*GUID: {([0-9A-F-]+)}")
  message(FATAL_ERROR "${PDBUTIL} cannot read ${PDB}")
endif()
set(pdb_age ${CMAKE_MATCH_1})
set(pdb_guid ${CMAKE_MATCH_2})
if(NOT pdb_guid STREQUAL guid OR NOT pdb_age STREQUAL dll_age)
  list(APPEND failures "the DLL wants the PDB {${guid}} age ${dll_age}; the PDB is {${pdb_guid}} age ${pdb_age}")
endif()
if(NOT dll_pdb_name STREQUAL "kiv.pdb")
  list(APPEND failures "the DLL names its PDB '${dll_pdb_name}', not kiv.pdb")
endif()

# The exports are public symbols, with the C decoration on x86.
set(decoration)
if(ARCH STREQUAL x86)
  set(decoration _)
endif()
execute_process(COMMAND ${PDBUTIL} dump --publics ${PDB} OUTPUT_VARIABLE publics)
file(STRINGS ${DEF} def_lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
foreach(line IN LISTS def_lines)
  string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*" name "${line}")
  if(NOT publics MATCHES "`${decoration}${name}`")
    list(APPEND failures "no public symbol ${decoration}${name}")
  endif()
endforeach()

if(NOT dll MATCHES "PointerToSymbolTable: 0x0\n" OR dll MATCHES "Name: \\.debug_")
  list(APPEND failures "the DLL is not stripped")
endif()

if(failures)
  list(JOIN failures "; " text)
  message(FATAL_ERROR "${PDB} does not match ${DLL}: ${text}")
endif()
message(STATUS "${PDB} matches ${DLL}: {${guid}} age ${dll_age}")
