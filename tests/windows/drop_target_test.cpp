// The host's drop target: paths and positions of a drag of files, as the
// window's drag-and-drop events.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "window/win32/drop_target.h"

namespace corvanel::window::win32 {
namespace {

// A data object that offers a list of files (CF_HDROP) and nothing else; it
// lives on the stack, so its reference count means nothing.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FileList final : public IDataObject {
 public:
  explicit FileList(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}

  // Answers for the two interfaces the class has. A failed query must still clear the out pointer,
  // as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = static_cast<IDataObject*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    // tymed is a set of bits, so the caller may accept other media too; only global memory is
    // offered here.
    if (format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0) return DV_E_FORMATETC;
    // Each name ends with a NUL and the list with one more; an empty list is
    // two NULs, or the shell reads past it.
    std::size_t characters = paths_.empty() ? 2 : 1;
    for (const auto& path : paths_) characters += path.size() + 1;
    // For the two paths used below, 18 + 1 and 9 + 1 characters and the final NUL make 30, so 60
    // bytes follow the structure.
    const std::size_t size = sizeof(DROPFILES) + characters * sizeof(wchar_t);
    // GHND gives zeroed, movable memory. The NUL that ends the list is not written below; it comes
    // from the zeroing. Movable memory must be locked to get a pointer.
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset of the names from the start of the structure, and fWide says they are
    // UTF-16.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES));
    for (const auto& path : paths_) {
      std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
      text += path.size() + 1;
    }
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object, whoever receives the medium frees the memory.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Fails for files too, so a drop target has to try GetData to learn what is offered.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  std::vector<std::wstring> paths_;
};

TEST(DropTarget, ReportsPathsAndClientPositionsOfTheContainer) {
  // A window at a known place stands in for the container.
  HWND container = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 100, 200, 300, 300, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(container, nullptr);
  // Client (0, 0) in screen coordinates. The drag positions are given relative to it, so the
  // expected client positions do not depend on where the window lies.
  POINT origin{0, 0};
  ClientToScreen(container, &origin);

  std::vector<WindowEvent> events;
  auto* target = new DropTarget(container, [&](WindowEvent event) { events.push_back(std::move(event)); });
  FileList files({L"C:\\users\\a b\\\u00e4.txt", L"D:\\second"});
  FileList nothing({});
  // On the way in this is what the source allows, on the way out what the target chose; the target
  // has to narrow copy or move to copy.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;

  ASSERT_EQ(target->DragEnter(&files, 0, POINTL{origin.x + 10, origin.y + 20}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  target->DragOver(0, POINTL{origin.x + 11, origin.y + 21}, &effect);
  target->DragLeave();
  target->Drop(&files, 0, POINTL{origin.x + 12, origin.y + 22}, &effect);
  // The calls above may have changed it, so the allowed effects are set afresh.
  effect = DROPEFFECT_COPY;
  target->DragEnter(&nothing, 0, POINTL{origin.x, origin.y}, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "only files are taken";

  // Enter, over, leave, drop and the second enter: a drag without files is still reported, with no
  // paths.
  ASSERT_EQ(events.size(), 5u);
  // The paths arrive as UTF-8: U+00E4 becomes the bytes C3 A4.
  const std::vector<std::string> paths{"C:\\users\\a b\\\xC3\xA4.txt", "D:\\second"};
  EXPECT_EQ(events[0].kind, WindowEvent::Kind::drag_enter);
  EXPECT_EQ(events[0].paths, paths);
  EXPECT_EQ(events[0].position, (PhysicalPosition{10, 20}));
  EXPECT_EQ(events[1].kind, WindowEvent::Kind::drag_over);
  EXPECT_EQ(events[1].position, (PhysicalPosition{11, 21}));
  EXPECT_EQ(events[2].kind, WindowEvent::Kind::drag_leave);
  EXPECT_EQ(events[3].kind, WindowEvent::Kind::drag_drop);
  EXPECT_EQ(events[3].paths, paths);
  EXPECT_EQ(events[3].position, (PhysicalPosition{12, 22}));
  EXPECT_TRUE(events[4].paths.empty());

  // The target is reference counted, so it is released and not deleted.
  target->Release();
  DestroyWindow(container);
}

}  // namespace
}  // namespace corvanel::window::win32
