// The controller's window: a child of the host's parent window, where the
// engine's screencast frames are painted (decoded with WIC) and whose mouse
// and keys go to the page, so that a person sees and uses the page inside
// the host's window. Frames are asked for only while the window can be seen
// (the parent shown too, looked at four times a second: a parent's showing
// tells its children nothing). CORVANEL_ENGINE_RUNTIME_PAINT=0 in the environment
// keeps the window but asks the engine for no frames (tests that look at
// no pixels save the encoding).
#pragma once

#include <windows.h>

#include <string_view>

namespace corvanel::engine_runtime {

class Controller;

class Painter {
 public:
  Painter(HWND parent, Controller* controller);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool paints() const { return paints_; }
  // Whether a person could see the window now: shown, and its parents too.
  bool seen() const { return window_ != nullptr && IsWindowVisible(window_); }
  void move(const RECT& bounds);
  void show(bool visible);
  void focus();
  void reparent(HWND parent);
  // A frame of the screencast: base64 of a JPEG.
  void show_frame(std::string_view base64);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void paint();
  void mouse(std::string_view type, WPARAM wparam, LPARAM lparam, int click_count = 0);
  void key(std::string_view type, WPARAM wparam, LPARAM lparam);

  Controller* controller_;
  HWND window_ = nullptr;
  HBITMAP frame_ = nullptr;
  int frame_width_ = 0, frame_height_ = 0;
  bool paints_ = true;
  std::string_view pressed_button_ = "none";
  bool seen_ = false;
};

}  // namespace corvanel::engine_runtime
