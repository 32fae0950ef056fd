# kiv_add_wine_test(<name> <target> [ARGS <args...>] [CHINESE] [TIMEOUT <seconds>])
#
# A test that runs a Windows executable target with KIV_DLL (the full path of
# kiv.dll), the directory of kiv.dll on the DLL search path and LANG=C.UTF-8,
# or zh_CN.UTF-8 (code page 936) with CHINESE. Cross-compiled, it runs under
# Wine: all such tests share the ctest fixture `wine`, one private prefix in
# the build tree, one Xvfb display and one wineserver, set up once and torn
# down once per ctest run. Built on Windows, the executable runs as it is.
# TIMEOUT overrides KIV_WINE_TEST_TIMEOUT for this test.
include_guard(GLOBAL)

set(KIV_WINE_ENV ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-env.sh)
set(KIV_WINE_TEST_TIMEOUT 120 CACHE STRING "Seconds one Windows test may take")

if(CMAKE_CROSSCOMPILING)
  find_program(KIV_BASH bash)
  if(NOT KIV_BASH)
    message(FATAL_ERROR "The Wine tests need bash")
  endif()
  add_test(NAME wine_setup COMMAND ${KIV_BASH} ${KIV_WINE_ENV} setup ${CMAKE_BINARY_DIR})
  set_tests_properties(wine_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
  add_test(NAME wine_cleanup COMMAND ${KIV_BASH} ${KIV_WINE_ENV} cleanup ${CMAKE_BINARY_DIR})
  set_tests_properties(wine_cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# Where the tests find kiv.dll: the SDK copy in dist/, which is what hosts get.
function(kiv_wine_test_dll file_out dir_out)
  if(DEFINED KIV_DIST_DIR)
    set(${file_out} ${KIV_DIST_DIR}/kiv.dll PARENT_SCOPE)
    set(${dir_out} ${KIV_DIST_DIR} PARENT_SCOPE)
  else()
    set(${file_out} $<TARGET_FILE:kiv> PARENT_SCOPE)
    set(${dir_out} $<TARGET_FILE_DIR:kiv> PARENT_SCOPE)
  endif()
endfunction()

function(kiv_add_wine_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 WT "CHINESE" "TIMEOUT" "ARGS")
  kiv_wine_test_dll(dll dll_dir)
  set(timeout ${KIV_WINE_TEST_TIMEOUT})
  if(WT_TIMEOUT)
    set(timeout ${WT_TIMEOUT})
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(lang_flag)
    if(WT_CHINESE)
      set(lang_flag --chinese)
    endif()
    # The wrapper's own limit comes first, so that a hung test says so.
    math(EXPR inner_timeout "${timeout} - 10")
    add_test(NAME ${name}
      COMMAND ${KIV_BASH} ${KIV_WINE_ENV} run ${CMAKE_BINARY_DIR} ${lang_flag}
              --timeout ${inner_timeout} ${dll} $<TARGET_FILE:${target}> ${WT_ARGS})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  else()
    set(lang C.UTF-8)
    if(WT_CHINESE)
      set(lang zh_CN.UTF-8)
    endif()
    add_test(NAME ${name} COMMAND ${target} ${WT_ARGS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "KIV_DLL=${dll};LANG=${lang}")
    if(NOT CMAKE_VERSION VERSION_LESS 3.22)
      # For executables linked with the import library.
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${dll_dir}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()
