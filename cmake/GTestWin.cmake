# gtest_win and gtest_main_win: GoogleTest compiled from source for the
# Windows build (Debian's googletest package puts the sources in
# /usr/src/googletest; elsewhere set KIV_GTEST_SOURCE_DIR). Test executables
# that link them are linked statically, so that they run without the
# libstdc++ and libgcc DLLs.
include_guard(GLOBAL)

set(KIV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(gtest_dir ${KIV_GTEST_SOURCE_DIR}/googletest)

if(NOT EXISTS ${gtest_dir}/src/gtest-all.cc)
  message(FATAL_ERROR "No GoogleTest sources in ${KIV_GTEST_SOURCE_DIR}: the Windows tests "
    "need them. Install Debian's googletest package (tools/install-deps.sh does) or set "
    "KIV_GTEST_SOURCE_DIR.")
endif()

# GoogleTest's Notification wants std::mutex, which a mingw-w64 g++ with the
# win32 thread model lacks; its port header lets a custom header supply one.
# That header must come before GoogleTest's own include directory.
set(custom_dir ${CMAKE_BINARY_DIR}/gtest_win_custom)
file(WRITE ${custom_dir}/gtest/internal/custom/gtest-port.h [[
#pragma once
#if defined(_WIN32) && defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)
#include <windows.h>
#define GTEST_HAS_NOTIFICATION_ 1
namespace testing {
namespace internal {
class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};
}  // namespace internal
}  // namespace testing
#endif
]])

add_library(gtest_win STATIC ${gtest_dir}/src/gtest-all.cc)
target_include_directories(gtest_win BEFORE PUBLIC ${custom_dir})
target_include_directories(gtest_win SYSTEM PUBLIC ${gtest_dir}/include)
target_include_directories(gtest_win PRIVATE ${gtest_dir})
target_compile_features(gtest_win PUBLIC cxx_std_17)
if(MINGW)
  target_link_options(gtest_win INTERFACE -static)
endif()

add_library(gtest_main_win STATIC ${gtest_dir}/src/gtest_main.cc)
target_link_libraries(gtest_main_win PUBLIC gtest_win)
