// What the Win32 layer keeps of each window, shared by the platform's files
// (win32_platform.cpp: windows, messages and web views;
// win32_platform_queries.cpp: the readings the window commands ask for).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "window/win32/win32_platform.h"
#include "window/window_placement.h"

namespace corvanel::window::win32 {

struct Win32Platform::Window {
  Win32Platform* platform = nullptr;
  std::string label;
  HWND hwnd = nullptr;
  HICON small_icon = nullptr;
  bool theme_fixed = false;
  Theme theme = Theme::light;
  FrameInsets frame;
  std::optional<PhysicalSize> min_client, max_client;
  // An undecorated window has no sizing frame, yet the page may still size
  // it (drag regions), so this is the configuration's word.
  bool resizable = true;
  // The web view and what holds it.
  HWND container = nullptr;
  std::string webview_label;
  std::unique_ptr<WebView> webview;
  bool drop_target = false;
};

}  // namespace corvanel::window::win32
