# kiv_add_wine_test(<name> <target or path> [ARGS <args...>] [CHINESE] [TIMEOUT <seconds>]
#                   [DLL <kiv.dll>] [DPI <dpi>])
#
# A test that runs a Windows executable with KIV_DLL (the full path of
# kiv.dll: this build tree's unless DLL names another), the directory of
# kiv.dll on the DLL search path and LANG=C.UTF-8,
# or zh_CN.UTF-8 (code page 936) with CHINESE. Cross-compiled, it runs under
# Wine: all such tests share the ctest fixture `wine`, one private prefix in
# the build tree, one Xvfb display and one wineserver, set up once and torn
# down once per ctest run; a 64-bit build gets a 64-bit prefix. Built on
# Windows, the executable runs as it is.
# TIMEOUT overrides KIV_WINE_TEST_TIMEOUT for this test. With DPI, the test
# runs in a Wine prefix of its own whose screen has that DPI (the first run
# boots it); on Windows it runs at the system's DPI.
include_guard(GLOBAL)

set(KIV_WINE_ENV ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-env.sh)
set(KIV_WINE_TEST_TIMEOUT 120 CACHE STRING "Seconds one Windows test may take")

if(CMAKE_CROSSCOMPILING)
  find_program(KIV_BASH bash)
  if(NOT KIV_BASH)
    message(FATAL_ERROR "The Wine tests need bash")
  endif()
  set(wine_arch)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(wine_arch --win64)
  endif()
  add_test(NAME wine_setup COMMAND ${KIV_BASH} ${KIV_WINE_ENV} setup ${CMAKE_BINARY_DIR} ${wine_arch})
  set_tests_properties(wine_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
  add_test(NAME wine_cleanup COMMAND ${KIV_BASH} ${KIV_WINE_ENV} cleanup ${CMAKE_BINARY_DIR})
  set_tests_properties(wine_cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()

# Where the tests find kiv.dll: this build tree's, with kiv.def beside it as
# in the SDK.
function(kiv_wine_test_dll file_out dir_out)
  set(${file_out} $<TARGET_FILE:kiv> PARENT_SCOPE)
  set(${dir_out} $<TARGET_FILE_DIR:kiv> PARENT_SCOPE)
endfunction()

function(kiv_add_wine_test name target)
  cmake_parse_arguments(PARSE_ARGV 2 WT "CHINESE" "TIMEOUT;DLL;DPI" "ARGS")
  kiv_wine_test_dll(dll dll_dir)
  if(WT_DLL)
    set(dll ${WT_DLL})
    get_filename_component(dll_dir ${WT_DLL} DIRECTORY)
  endif()
  set(exe ${target})
  if(TARGET ${target})
    set(exe $<TARGET_FILE:${target}>)
  endif()
  set(timeout ${KIV_WINE_TEST_TIMEOUT})
  if(WT_TIMEOUT)
    set(timeout ${WT_TIMEOUT})
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(lang_flag)
    if(WT_CHINESE)
      set(lang_flag --chinese)
    endif()
    if(WT_DPI)
      list(APPEND lang_flag --dpi ${WT_DPI})
    endif()
    # The wrapper's own limit comes first, so that a hung test says so.
    math(EXPR inner_timeout "${timeout} - 10")
    add_test(NAME ${name}
      COMMAND ${KIV_BASH} ${KIV_WINE_ENV} run ${CMAKE_BINARY_DIR} ${lang_flag}
              --timeout ${inner_timeout} ${dll} ${exe} ${WT_ARGS})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  else()
    set(lang C.UTF-8)
    if(WT_CHINESE)
      set(lang zh_CN.UTF-8)
    endif()
    add_test(NAME ${name} COMMAND ${exe} ${WT_ARGS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "KIV_DLL=${dll};LANG=${lang}")
    if(NOT CMAKE_VERSION VERSION_LESS 3.22)
      # For executables linked with the import library.
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${dll_dir}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()
