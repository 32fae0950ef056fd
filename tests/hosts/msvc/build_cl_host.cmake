# cmake -DCL=<clang-cl> -DLINK=<lld-link> -DTARGET=<triple> -DFLAGS=<clang-cl options>
#       -DSDK=<dist> -DARCH=x86|x64 -DSTANDIN=<stand-in libraries> -DSOURCE=<host.c>
#       -DOUT=<host.exe> -P build_cl_host.cmake
# Builds a C host from the command line as an MSVC developer does: clang-cl
# compiles it against dist/include, lld-link links it with dist/'s kiv.lib.
cmake_minimum_required(VERSION 3.16)
if(NOT EXISTS ${SDK}/${ARCH}/kiv.lib)
  message(FATAL_ERROR "No ${SDK}/${ARCH}/kiv.lib: `make` installs the SDK there")
endif()
get_filename_component(dir ${OUT} DIRECTORY)
get_filename_component(name ${OUT} NAME_WE)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})
# `--` ends the options: a path such as /work/... would read as one.
execute_process(
  COMMAND ${CL} --target=${TARGET} /nologo /O2 /W3 ${FLAGS} /I${SDK}/include
          "/DHOST_CRT=\"ucrtbase.dll\"" /c /Fo${dir}/${name}.obj -- ${SOURCE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-cl failed on ${SOURCE}")
endif()
execute_process(
  COMMAND ${LINK} /nologo /subsystem:console /out:${OUT} ${dir}/${name}.obj
          ${STANDIN}/crt_start.obj ${SDK}/${ARCH}/kiv.lib /libpath:${STANDIN} ucrt.lib kernel32.lib
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lld-link failed to link ${OUT} with ${SDK}/${ARCH}/kiv.lib")
endif()
message(STATUS "${OUT}: clang-cl and lld-link with ${SDK}/${ARCH}/kiv.lib")
