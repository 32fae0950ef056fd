# cmake -DSDK=<dist> -DARCH=x86|x64 -DPKG_CONFIG=<pkg-config> -DCC=<MinGW C compiler>
#       -DHOST=<c_host.c> -DBINARY=<dir> -P check_sdk_version.cmake
# The SDK's files agree on one version, kiv.h's: kivConfigVersion.cmake
# answers find_package's version requests as SameMajorVersion does, and the
# architecture's kiv.pc gives that version and flags that compile and link a
# MinGW host. (The DLL's own version is the dll_version test's.)
cmake_minimum_required(VERSION 3.16)
set(failures)

file(STRINGS ${SDK}/include/kiv.h lines REGEX "^#define KIV_VERSION_(MAJOR|MINOR|PATCH) ")
set(version)
foreach(part MAJOR MINOR PATCH)
  if(NOT lines MATCHES "KIV_VERSION_${part} +([0-9]+)")
    message(FATAL_ERROR "${SDK}/include/kiv.h defines no KIV_VERSION_${part}")
  endif()
  list(APPEND version ${CMAKE_MATCH_1})
endforeach()
list(GET version 0 major)
list(JOIN version . version)

# find_package(kiv <requested>) includes the version file with these set.
math(EXPR next_major "${major} + 1")
math(EXPR previous_major "${major} - 1")
set(cases
  "${version}" compatible exact
  "${major}" compatible inexact
  "${major}.0" compatible inexact
  "${major}.99" incompatible inexact
  "${previous_major}.0" incompatible inexact
  "${next_major}.0" incompatible inexact)
while(cases)
  list(POP_FRONT cases requested compatible exact)
  foreach(variable PACKAGE_VERSION PACKAGE_VERSION_COMPATIBLE PACKAGE_VERSION_EXACT
                   PACKAGE_VERSION_UNSUITABLE)
    unset(${variable})
  endforeach()
  set(PACKAGE_FIND_VERSION ${requested})
  string(REPLACE "." ";" parts "${requested}.0.0")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
  list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
  include(${SDK}/lib/cmake/kiv/kivConfigVersion.cmake)
  if(NOT PACKAGE_VERSION STREQUAL version)
    list(APPEND failures "kivConfigVersion.cmake is ${PACKAGE_VERSION}")
  endif()
  set(got incompatible)
  if(PACKAGE_VERSION_COMPATIBLE AND NOT PACKAGE_VERSION_UNSUITABLE)
    set(got compatible)
  endif()
  set(got_exact inexact)
  if(PACKAGE_VERSION_EXACT)
    set(got_exact exact)
  endif()
  if(NOT got STREQUAL compatible OR NOT got_exact STREQUAL exact)
    list(APPEND failures "find_package(kiv ${requested}): ${got}, ${got_exact}")
  endif()
endwhile()

set(ENV{PKG_CONFIG_PATH} ${SDK}/${ARCH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${SDK}/${ARCH}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --modversion kiv
  OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT pc_version STREQUAL version)
  list(APPEND failures "kiv.pc of ${ARCH} is version '${pc_version}'")
endif()
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kiv
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
separate_arguments(flags UNIX_COMMAND "${flags}")
file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})
execute_process(COMMAND ${CC} ${HOST} ${flags} -ladvapi32 -o ${BINARY}/c_host.exe
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(APPEND failures "a MinGW host does not build with `pkg-config --cflags --libs kiv`: ${flags}")
endif()

if(failures)
  list(JOIN failures "; " text)
  message(FATAL_ERROR "${SDK} does not agree on version ${version}: ${text}")
endif()
message(STATUS "${SDK}: kiv.h, kivConfigVersion.cmake and ${ARCH}/lib/pkgconfig/kiv.pc are ${version}")
