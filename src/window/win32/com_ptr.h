// Taking a new object's first count into a ComPtr. MinGW-w64's ComPtr::Attach
// adds a count of its own (Microsoft's does not), so a new object attached
// would never go; adopt() takes the count the object was made with.
#pragma once

#include <wrl/client.h>

namespace corvanel::window::win32 {

template <typename T>
Microsoft::WRL::ComPtr<T> adopt(T* made) {
  Microsoft::WRL::ComPtr<T> owner;
  *owner.GetAddressOf() = made;
  return owner;
}

}  // namespace corvanel::window::win32
