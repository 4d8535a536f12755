// The host's own drop target, registered in place of the web view's so that
// files dropped onto a window reach the host as the window's drag-and-drop
// events instead of reaching the page.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

#include "window/platform.h"

namespace corvanel::window::win32 {

// COM objects end through Release(), never through a pointer to the
// interface, so the interface needs no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class DropTarget final : public IDropTarget {
 public:
  // Positions are reported in client coordinates of the container.
  DropTarget(HWND container, std::function<void(WindowEvent)> emit);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

 private:
  ~DropTarget() = default;
  PhysicalPosition client_position(POINTL point) const;

  LONG references_ = 1;
  HWND container_;
  std::function<void(WindowEvent)> emit_;
  bool has_files_ = false;
};
#pragma GCC diagnostic pop

// The file paths a drag carries, in UTF-8; empty for anything but files.
std::vector<std::string> dropped_paths(IDataObject* data);

// Replaces the drop targets of the container's child windows (the web
// view's) and of the container itself with one of ours.
void register_drop_target(HWND container, std::function<void(WindowEvent)> emit);
void revoke_drop_target(HWND container);

}  // namespace corvanel::window::win32
