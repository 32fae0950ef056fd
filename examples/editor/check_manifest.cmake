# cmake -DEXE=<host.exe> -DARCH=x86|amd64 -P check_manifest.cmake
# The manifest in the executable's resources must name the architecture it
# was built for, in its own identity and in its dependency on the common
# controls: Windows refuses to start it otherwise. It must also declare the
# per-monitor DPI awareness the panel is built for.
cmake_minimum_required(VERSION 3.16)
file(STRINGS ${EXE} lines REGEX "processorArchitecture=\"[^\"]*\"")
set(names)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "processorArchitecture=\"[^\"]*\"" found "${line}")
  list(APPEND names ${found})
endforeach()
list(LENGTH names count)
if(count LESS 2)
  message(FATAL_ERROR "${EXE}: ${count} processorArchitecture attributes, not 2")
endif()
foreach(name IN LISTS names)
  if(NOT name STREQUAL "processorArchitecture=\"${ARCH}\"")
    message(FATAL_ERROR "${EXE}: ${name} in a ${ARCH} build")
  endif()
endforeach()
file(STRINGS ${EXE} awareness REGEX "<dpiAwareness[^>]*>[^<]*PerMonitorV2")
if(NOT awareness)
  message(FATAL_ERROR "${EXE}: no PerMonitorV2 dpiAwareness in its manifest")
endif()
message(STATUS "${EXE}: manifest for ${ARCH}, per-monitor DPI aware")
