// The message loop a test runs while the windows it made do their work.
#pragma once
#include <windows.h>

#include <functional>

namespace win_test {

// Runs the message loop for about this long.
void pump_messages(DWORD milliseconds);
// Runs the message loop until done() or about two seconds have passed.
bool pump_until(const std::function<bool()>& done);

}  // namespace win_test
