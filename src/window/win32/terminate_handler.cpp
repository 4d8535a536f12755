// What the program does when the C++ library must terminate it: end at once.
// The library's default terminate handler names the exception's type on
// standard error, and brings a symbol demangler of some 45 KB to do it; this
// program has no console for that line to reach. This definition stands in
// for the library's own (the file is linked into the executable itself,
// ahead of the library), which keeps both out of the executable.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {  // NOLINT: the C++ library's own name for it

void __verbose_terminate_handler() { std::abort(); }  // NOLINT

}  // namespace __gnu_cxx
