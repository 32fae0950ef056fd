// The C++ run-time is linked statically. Its default terminate handler
// prints the pending exception to stderr before aborting; the library never
// writes anything, so it gets a handler that only aborts. No exception is
// meant to get this far: every export catches everything.
#include <cstdlib>

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif
