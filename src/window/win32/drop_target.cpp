/*
 * Turns OLE drag-and-drop calls into WindowEvents for the emit callback. One reference-counted
 * DropTarget serves the container and its child windows, and positions are relative to the
 * container whichever of them is under the pointer. DragEnter reads the paths and remembers
 * whether there were any, DragOver answers from that memory, and Drop reads the paths again.
 */
#include "window/win32/drop_target.h"

#include <shellapi.h>

#include "system/wide_text.h"

namespace corvanel::window::win32 {

DropTarget::DropTarget(HWND container, std::function<void(WindowEvent)> emit)
    : container_(container), emit_(std::move(emit)) {}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE DropTarget::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// OLE reports screen coordinates. With the container's client area starting at (100, 50), a point
// at (130, 70) becomes (30, 20).
PhysicalPosition DropTarget::client_position(POINTL point) const {
  POINT client{point.x, point.y};
  ScreenToClient(container_, &client);
  return {client.x, client.y};
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::drag_enter;
  event.paths = dropped_paths(data);
  event.position = client_position(point);
  // DragOver receives no data object, so the answer is kept here for it. It must be taken before
  // the event is moved away below.
  has_files_ = !event.paths.empty();
  *effect = has_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  emit_(std::move(event));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::drag_over;
  event.position = client_position(point);
  *effect = has_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  emit_(std::move(event));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
  WindowEvent event;
  event.kind = WindowEvent::Kind::drag_leave;
  emit_(std::move(event));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::drag_drop;
  event.paths = dropped_paths(data);
  // The effect is worked out from this event's own paths, and so before the move into emit_.
  event.position = client_position(point);
  *effect = event.paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
  emit_(std::move(event));
  return S_OK;
}

std::vector<std::string> dropped_paths(IDataObject* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  // The index -1 asks for the whole content, delivered as a global memory block.
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      if (length == 0) continue;  // an empty list may still count one name
      // The reported length leaves out the terminating null, which the call still writes. An
      // 8-character path needs a buffer of 9 and is then cut back to 8.
      std::wstring path(length + 1, L'\0');
      DragQueryFileW(drop, i, path.data(), length + 1);
      path.resize(length);
      paths.push_back(system::to_utf8(path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  // The medium belongs to this function once GetData succeeds, so it is released even when the
  // lock failed.
  ReleaseStgMedium(&medium);
  return paths;
}

namespace {


// RegisterDragDrop refuses a window that already has a target, so the old one is revoked first.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK replace_child_target(HWND child, LPARAM parameter) {
  auto* target = reinterpret_cast<DropTarget*>(parameter);
  RevokeDragDrop(child);
  RegisterDragDrop(child, target);
  return TRUE;
}

BOOL CALLBACK revoke_child_target(HWND child, LPARAM) {
  RevokeDragDrop(child);
  return TRUE;
}

}  // namespace

void register_drop_target(HWND container, std::function<void(WindowEvent)> emit) {
  auto* target = new DropTarget(container, std::move(emit));
  // This reaches nested descendants too, but only windows that exist at the time of the call.
  EnumChildWindows(container, replace_child_target, reinterpret_cast<LPARAM>(target));
  RevokeDragDrop(container);
  RegisterDragDrop(container, target);
  target->Release();  // the registrations hold it
}

// Each revocation drops one reference to the target; the last one to go deletes it together with
// its callback.
void revoke_drop_target(HWND container) {
  EnumChildWindows(container, revoke_child_target, 0);
  RevokeDragDrop(container);
}

}  // namespace corvanel::window::win32
