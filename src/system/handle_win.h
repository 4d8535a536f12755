// Kernel handles, closed however a scope ends. Only Windows code includes
// this.
#pragma once

#include <windows.h>

#include <memory>

namespace corvanel::system {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// CreateFileW and ReOpenFile fail with INVALID_HANDLE_VALUE, not null.
inline Handle file_handle(HANDLE opened) { return Handle(opened == INVALID_HANDLE_VALUE ? nullptr : opened); }

}  // namespace corvanel::system
