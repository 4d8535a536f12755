# One warning set for every target of ours.
add_library(corvanel_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(corvanel_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
endif()
# The compiler checks the locking that common/thread_annotations.h declares;
# a fault there fails the build rather than passing as a warning.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(corvanel_warnings INTERFACE -Wthread-safety -Werror=thread-safety)
endif()
