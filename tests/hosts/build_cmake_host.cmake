# cmake -DSOURCE=<cmake_host> -DBINARY=<dir> -DSDK=<dist> -DTOOLCHAIN=<file>
#       -DGENERATOR=<generator> -DARCH=x86|x64 -DIMPLIB=kiv.lib|libkiv.dll.a
#       -DHOST_CRT=<the DLL of the toolchain's malloc> -P build_cmake_host.cmake
# Configures and builds the find_package host against the SDK, from scratch,
# and checks that kiv::kiv took the SDK's files of this architecture, with
# the import library IMPLIB.
cmake_minimum_required(VERSION 3.16)
if(NOT EXISTS ${SDK}/lib/cmake/kiv/kivConfig.cmake)
  message(FATAL_ERROR "No SDK in ${SDK}: `make` installs it there")
endif()
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G "${GENERATOR}"
          -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${SDK}
          -DCMAKE_BUILD_TYPE=Release -DHOST_CRT=${HOST_CRT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the find_package host failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the find_package host failed")
endif()
file(STRINGS ${BINARY}/kiv_files.txt files)
set(expected ${SDK}/${ARCH}/${IMPLIB} ${SDK}/${ARCH}/kiv.dll)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "kiv::kiv is ${files}, not ${expected}")
endif()
message(STATUS "kiv::kiv: ${files}")
