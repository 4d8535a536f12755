// The controller: the web view's place in the host's window. Its bounds are
// the page's viewport, its visibility whether the page is painted, its focus
// the page's (see webview.cpp), and it paints the engine's frames into a
// child window of the parent (controller_painting.cpp) and sends that
// window's mouse and keys to the page.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <string>

#include "com_object.h"
#include "event_handlers.h"
#include "unmodelled_surface.h"
#include "webview.h"

namespace corvanel::engine_runtime {

// Only named here, because painter_ holds it through a unique_ptr; code that makes, uses or
// deletes one needs controller_painting.h.
class Painter;

// The controller owns its Painter, and the Painter keeps a plain pointer back and calls in from
// its window's messages, so the two must end together. The destructor is private: outside code can
// neither delete a controller nor keep one on the stack.
class Controller final : public ComObject<Unmodelled<ICoreWebView2Controller4>> {
 public:
  // done runs once, later, with the controller ready or why there is none;
  // the parent window's destruction while it is made ends it with E_ABORT.
  Controller(HWND parent, WebViewLaunch launch, COREWEBVIEW2_COLOR background,
             std::function<void(HRESULT, Controller*)> done);
  void start();
  // The engine's browser went: the web view says so and closes.
  void browser_gone();
  bool closed() const { return closed_; }
  // Runs once when the controller ends, however it ends.
  void when_ended(std::function<void()> ended) { ended_ = std::move(ended); }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override;
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override;
  // Takes both in one call, so a host that changes them together need not pass through new bounds
  // at the old zoom.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                         EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override;
  // Controller2
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;
  // Controller3
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* value) override;
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double value) override;
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override;
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler* handler,
                                                          EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* value) override;
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE value) override;
  // Controller4
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override;

  // The painter's calls (controller_painting.cpp).
  void focus_changed(bool focused);
  void seen_changed() { update_painting(); }
  // Called from the painter's WM_DESTROY, after it has forgotten its window handle. The painter
  // may be deleted during this call, so its caller must touch none of its members afterwards.
  void parent_destroyed();
  // method is a DevTools protocol command such as Input.dispatchMouseEvent, and params its
  // arguments as finished JSON text. params comes by value so the painter can hand over the string
  // it has just built.
  void send_input(std::string_view method, std::string params);

 private:
  // Defined out of line because destroying painter_ needs the whole Painter type, which this
  // header does not have.
  ~Controller() override;
  void created(HRESULT result);
  void update_viewport();
  void update_painting();
  void end();

  HWND parent_;
  // Empty at first, like the painter's window, which is made with no size and shows nothing until
  // Painter::move gives it one.
  RECT bounds_{};
  // True from the start although the painter's window is created hidden; that window appears only
  // through Painter::show.
  bool visible_ = true;
  // A factor, not a percentage: 1.0 is 100%, 1.5 is 150%.
  double zoom_ = 1.0;
  // 1.0 stands for 96 DPI, so a monitor at 150% has 1.5.
  double rasterization_scale_ = 1.0;
  bool detect_scale_changes_ = true;
  // With raw pixels the bounds are physical pixels, and the rasterization scale does not change
  // the window's size.
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  // Has no initial value here, unlike its neighbours, so the constructor must fill it from its
  // argument.
  COREWEBVIEW2_COLOR background_;
  bool allow_external_drop_ = true;
  bool closed_ = false;
  bool ready_ = false;
  // Kept as a member because the outcome comes later than the constructor that receives it.
  std::function<void(HRESULT, Controller*)> done_;
  // when_ended assigns this, so a second call replaces the first listener instead of adding one.
  // It is empty when nobody asked, and calling an empty std::function throws.
  std::function<void()> ended_;
  ComPtr<WebView> webview_;
  // Destroying the painter also destroys its window, but the painter first cuts the window's link
  // to itself, so this does not come back as parent_destroyed.
  std::unique_ptr<Painter> painter_;
  // A callback can keep a weak_ptr to this without keeping the controller; it expires with the
  // controller as long as nobody holds a shared copy.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  EventHandlers<ICoreWebView2ZoomFactorChangedEventHandler> zoom_changed_;
  EventHandlers<ICoreWebView2MoveFocusRequestedEventHandler> move_focus_requested_;
  EventHandlers<ICoreWebView2FocusChangedEventHandler> got_focus_;
  // Has the same type as got_focus_, so the compiler will not notice if the two are swapped.
  EventHandlers<ICoreWebView2FocusChangedEventHandler> lost_focus_;
  EventHandlers<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed_;
  EventHandlers<ICoreWebView2RasterizationScaleChangedEventHandler> rasterization_scale_changed_;
};

}  // namespace corvanel::engine_runtime
