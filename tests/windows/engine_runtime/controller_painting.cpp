/*
 * Shows the engine's frames in a child window and turns that window's mouse and key messages into
 * DevTools input commands. A frame goes from base64 to JPEG bytes to a bitmap that is kept until
 * the next good one, and WM_PAINT stretches it over the client area. Input takes the other way:
 * the window procedure finds the Painter through the window's user data, handle picks the message,
 * and the JSON goes to the controller's send_input. The window can die first, with its parent, or
 * the Painter can; each path cuts the link between them before going on.
 */
#include "controller_painting.h"
#include "com_ptr.h"

#include <objbase.h>
#include <shlwapi.h>
#include <wincodec.h>
#include <wincrypt.h>
#include <windowsx.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "common/json_writer.h"
#include "controller.h"
#include "system/wide_text.h"

namespace corvanel::engine_runtime {
namespace {

using Microsoft::WRL::ComPtr;

constexpr wchar_t window_class[] = L"CorvanelEngineRuntimeView";

// Only the exact value "0" turns painting off. An unset variable gives length 0 and "00" gives 2,
// so both leave it on, as does a value too long for the buffer.
bool painting_wanted() {
  wchar_t value[8] = {};
  const DWORD length = GetEnvironmentVariableW(L"CORVANEL_ENGINE_RUNTIME_PAINT", value, 8);
  return !(length == 1 && value[0] == L'0');
}

// Decodes in two calls, the first only to learn the size. Text that is not base64 gives an empty
// vector, which decode_jpeg then fails to decode.
std::vector<BYTE> decode_base64(std::string_view text) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                            nullptr)) {
    return {};
  }
  std::vector<BYTE> bytes(size);
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, bytes.data(), &size,
                            nullptr, nullptr)) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

// A JPEG as a top-down 32-bit bitmap for the screen, through WIC.
HBITMAP decode_jpeg(const std::vector<BYTE>& bytes, int& width, int& height) {
  // Needs COM initialised on the calling thread; without it the creation fails and the frame is
  // dropped.
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
    return nullptr;
  }
  ComPtr<IStream> stream;
  // The stream comes with one reference that is already the caller's; plain assignment to a ComPtr
  // would add another and leak it.
  stream = adopt(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // Each step uses the result of the one before, so the order matters and the first failure stops
  // the chain.
  if (!stream ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  UINT w = 0, h = 0;
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  // A negative height makes the first row the top one, the order in which WIC delivers rows; a
  // positive one would show the page upside down.
  info.bmiHeader.biHeight = -static_cast<LONG>(h);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  // The pixel memory belongs to the bitmap and goes with DeleteObject, so pixels is never freed by
  // itself.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // At four bytes a pixel the rows need no padding: 1280 by 720 gives a stride of 5120 and
  // 3,686,400 bytes.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(pixels)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return bitmap;
}

// Adds the protocol's bit mask to an object that is still open: Alt 1, Ctrl 2, Shift 8, so
// Ctrl+Shift gives 10. GetKeyState is negative while a key is down, and tells the state as of the
// message being handled.
void write_modifiers(json::Writer& params) {
  int modifiers = 0;
  if (GetKeyState(VK_MENU) < 0) modifiers |= 1;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= 2;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= 8;
  params.key("modifiers").value(modifiers);
}

}  // namespace

Painter::Painter(HWND parent, Controller* controller) : controller_(controller), paints_(painting_wanted()) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  // Without this style Windows never sends WM_LBUTTONDBLCLK, and the page would get no click count
  // of 2.
  type.style = CS_DBLCLKS;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = window_class;
  // Fails for a second painter in the process because the class already exists, which does no
  // harm, so the result is not looked at.
  RegisterClassExW(&type);
  // Made hidden and without size; move and show do the rest. The last argument carries this to
  // WM_NCCREATE.
  window_ = CreateWindowExW(0, window_class, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                            type.hInstance, this);
  if (window_ != nullptr) SetTimer(window_, 1, 250, nullptr);
}

Painter::~Painter() {
  if (window_ != nullptr) {
    // Comes before DestroyWindow, so that the WM_DESTROY it sends finds no painter and does not
    // report the parent as destroyed.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (frame_ != nullptr) DeleteObject(frame_);
}

void Painter::move(const RECT& bounds) {
  if (window_ == nullptr) return;
  // Turns edges into a size: left 10, top 20, right 810, bottom 620 becomes 800 by 600 at (10,
  // 20).
  MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
}

void Painter::show(bool visible) {
  if (window_ == nullptr) return;
  // SW_SHOWNA shows the window without activating it, so the host keeps its active window.
  ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
  seen_ = seen();
}

void Painter::focus() {
  if (window_ != nullptr) SetFocus(window_);
}

void Painter::reparent(HWND parent) {
  if (window_ != nullptr) SetParent(window_, parent);
}

void Painter::show_frame(std::string_view base64) {
  if (window_ == nullptr) return;
  int width = 0, height = 0;
  HBITMAP decoded = decode_jpeg(decode_base64(base64), width, height);
  // The old frame is let go only once the new one is decoded, so a bad frame leaves the last
  // picture standing.
  if (decoded == nullptr) return;
  if (frame_ != nullptr) DeleteObject(frame_);
  frame_ = decoded;
  frame_width_ = width;
  frame_height_ = height;
  InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK Painter::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* painter = static_cast<Painter*>(created->lpCreateParams);
    painter->window_ = window;  // before CreateWindowExW returns: its messages need it
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(painter));
  }
  auto* painter = reinterpret_cast<Painter*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE, or after the link was cut, have no painter and get the default
  // handling.
  if (painter == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return painter->handle(message, wparam, lparam);
}

LRESULT Painter::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: paint(); return 0;
    // Claims the background is erased, as paint covers the whole client area; erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY: {
      // The parent is going, and this window with it.
      HWND gone = window_;
      // Cleared first, so that the destructor does not destroy the window a second time if the
      // controller deletes this painter in the call below.
      window_ = nullptr;
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      controller_->parent_destroyed();  // may delete this
      return 0;
    }
    case WM_SETFOCUS: controller_->focus_changed(true); return 0;
    case WM_KILLFOCUS: controller_->focus_changed(false); return 0;
    case WM_MOUSEMOVE: mouse("mouseMoved", wparam, lparam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(window_);
      // Capture keeps moves and the release coming while the button is held outside the window, so
      // the page sees a drag end.
      SetCapture(window_);
      pressed_button_ = "left";
      mouse("mousePressed", wparam, lparam, message == WM_LBUTTONDBLCLK ? 2 : 1);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      // Sent before pressed_button_ is reset, since the release must name the button that went up.
      mouse("mouseReleased", wparam, lparam, 1);
      pressed_button_ = "none";
      return 0;
    case WM_RBUTTONDOWN:
      pressed_button_ = "right";
      mouse("mousePressed", wparam, lparam, 1);
      return 0;
    case WM_RBUTTONUP:
      mouse("mouseReleased", wparam, lparam, 1);
      pressed_button_ = "none";
      return 0;
    case WM_MOUSEWHEEL: {
      // Unlike the other mouse messages, the wheel gives screen coordinates.
      POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(window_, &at);
      json::Writer params;
      params.begin_object().key("type").value("mouseWheel").key("x").value(at.x).key("y").value(at.y);
      // Windows counts a turn away from the user as positive, the page counts scrolling down as
      // positive: one notch up, 120, becomes -120.
      params.key("deltaX").value(0).key("deltaY").value(-GET_WHEEL_DELTA_WPARAM(wparam));
      write_modifiers(params);
      controller_->send_input("Input.dispatchMouseEvent", std::move(params.end_object()).take());
      return 0;
    }
    case WM_KEYDOWN:
    // Carries no text; typed characters follow as WM_CHAR. Alt combinations end here too, so the
    // default handling does not open a menu or close a window with them.
    case WM_SYSKEYDOWN: key("rawKeyDown", wparam, lparam); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: key("keyUp", wparam, lparam); return 0;
    case WM_CHAR: {
      const wchar_t typed[2] = {static_cast<wchar_t>(wparam), 0};
      // Drops control characters such as Backspace (8) or Ctrl+A (1), whose keys have already gone
      // as rawKeyDown. Enter (13) is let through as text.
      if (wparam < 0x20 && wparam != '\r') return 0;
      json::Writer params;
      params.begin_object().key("type").value("char");
      params.key("text").value(wparam == '\r' ? std::string("\r") : system::to_utf8(typed));
      write_modifiers(params);
      controller_->send_input("Input.dispatchKeyEvent", std::move(params.end_object()).take());
      return 0;
    }
    default: return DefWindowProcW(window_, message, wparam, lparam);
  }
}

void Painter::paint() {
  // BeginPaint and EndPaint must run even with no frame, for they mark the area as painted;
  // otherwise WM_PAINT would keep coming.
  PAINTSTRUCT paint{};
  HDC target = BeginPaint(window_, &paint);
  RECT client{};
  GetClientRect(window_, &client);
  if (frame_ == nullptr) {
    FillRect(target, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  } else {
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ previous = SelectObject(source, frame_);
    SetStretchBltMode(target, HALFTONE);
    StretchBlt(target, 0, 0, client.right, client.bottom, source, 0, 0, frame_width_, frame_height_, SRCCOPY);
    // The bitmap must leave the device context before show_frame can delete it.
    SelectObject(source, previous);
    DeleteDC(source);
  }
  EndPaint(window_, &paint);
}

// Builds one mouse event. button is the one that changed, buttons those still held: a left press
// gives "left" and 1, its release "left" and 0. Coordinates are read as signed, since a captured
// drag can go left of or above the window.
void Painter::mouse(std::string_view type, WPARAM wparam, LPARAM lparam, int click_count) {
  json::Writer params;
  params.begin_object().key("type").value(type);
  params.key("x").value(GET_X_LPARAM(lparam)).key("y").value(GET_Y_LPARAM(lparam));
  params.key("button").value(pressed_button_);
  int buttons = 0;
  if (wparam & MK_LBUTTON) buttons |= 1;
  if (wparam & MK_RBUTTON) buttons |= 2;
  params.key("buttons").value(buttons);
  // Moves pass no count, so the field is left out for them.
  if (click_count > 0) params.key("clickCount").value(click_count);
  write_modifiers(params);
  controller_->send_input("Input.dispatchMouseEvent", std::move(params.end_object()).take());
}

namespace {

// The engine acts on a key by its name (moving the focus on Tab, say), not by
// its code: the names of the keys that do something without typing.
std::string_view key_name(WPARAM virtual_key) {
  switch (virtual_key) {
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_BACK: return "Backspace";
    case VK_ESCAPE: return "Escape";
    case VK_DELETE: return "Delete";
    case VK_LEFT: return "ArrowLeft";
    case VK_RIGHT: return "ArrowRight";
    case VK_UP: return "ArrowUp";
    case VK_DOWN: return "ArrowDown";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    default: return {};
  }
}

}  // namespace

// A named key sends its name as both key and code; others, such as the letter A, go only with
// their virtual key code, 65. The unnamed last parameter, with repeat count and scan code, is not
// passed on.
void Painter::key(std::string_view type, WPARAM wparam, LPARAM) {
  json::Writer params;
  params.begin_object().key("type").value(type);
  if (const std::string_view name = key_name(wparam); !name.empty())
    params.key("key").value(name).key("code").value(name);
  params.key("windowsVirtualKeyCode").value(static_cast<int>(wparam));
  params.key("nativeVirtualKeyCode").value(static_cast<int>(wparam));
  write_modifiers(params);
  controller_->send_input("Input.dispatchKeyEvent", std::move(params.end_object()).take());
}

}  // namespace corvanel::engine_runtime
