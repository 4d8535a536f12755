#include "controller.h"
#include "com_ptr.h"

#include "controller_painting.h"
#include "out_values.h"
#include "ui_thread.h"

namespace corvanel::engine_runtime {

Controller::Controller(HWND parent, WebViewLaunch launch, COREWEBVIEW2_COLOR background,
                       std::function<void(HRESULT, Controller*)> done)
    : ComObject("Controller", {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                               &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4}),
      parent_(parent),
      background_(background),
      done_(std::move(done)) {
  WebViewOwner owner;
  owner.created = [this, alive = alive_](HRESULT result) {
    if (*alive) created(result);
  };
  owner.frame = [this, alive = alive_](std::string_view data) {
    if (*alive && painter_) painter_->show_frame(data);
  };
  // The SDK: after the browser's end every controller of it is closed.
  owner.gone = [this, alive = alive_] {
    if (*alive) end();
  };
  webview_ = adopt(new WebView(std::move(launch), std::move(owner)));
}

Controller::~Controller() {
  // The SDK: Close runs when the controller's last reference goes.
  end();
}

void Controller::start() {
  painter_ = std::make_unique<Painter>(parent_, this);
  webview_->set_background(background_);
  webview_->start();
}

void Controller::created(HRESULT result) {
  if (!done_) return;
  auto done = std::move(done_);
  done_ = {};
  if (FAILED(result)) {
    end();
    return done(result, nullptr);
  }
  ready_ = true;
  update_painting();
  done(S_OK, this);
}

// The parent window went while the controller was being made: the SDK's
// runtime ends the creation with E_ABORT there and then, inside
// DestroyWindow; once made, the controller just loses its window.
void Controller::parent_destroyed() {
  painter_.reset();
  if (!done_) return;
  auto done = std::move(done_);
  done_ = {};
  end();
  done(E_ABORT, nullptr);
}

void Controller::end() {
  if (closed_) return;
  closed_ = true;
  *alive_ = false;
  if (webview_) webview_->close();
  painter_.reset();
  zoom_changed_.clear();
  move_focus_requested_.clear();
  got_focus_.clear();
  lost_focus_.clear();
  accelerator_key_pressed_.clear();
  rasterization_scale_changed_.clear();
  if (auto ended = std::move(ended_)) ended();
}

void Controller::browser_gone() {
  if (closed_) return;
  if (done_) {
    auto done = std::move(done_);
    done_ = {};
    end();
    done(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
    return;
  }
  webview_->browser_gone();
}

HRESULT Controller::Close() {
  end();
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** value) {
  if (closed_) return closed_error;
  return out_interface<ICoreWebView2>(webview_.Get(), value);
}

HRESULT Controller::get_IsVisible(BOOL* value) { return out_flag(visible_, value); }
HRESULT Controller::put_IsVisible(BOOL value) {
  if (closed_) return closed_error;
  visible_ = value != FALSE;
  if (painter_) painter_->show(visible_);
  update_painting();
  return S_OK;
}

void Controller::update_painting() {
  if (ready_ && !closed_) webview_->set_painting(visible_ && painter_ && painter_->paints() && painter_->seen());
}

HRESULT Controller::get_Bounds(RECT* value) { return out_value(bounds_, value); }
HRESULT Controller::put_Bounds(RECT value) {
  if (closed_) return closed_error;
  bounds_ = value;
  update_viewport();
  return S_OK;
}

void Controller::update_viewport() {
  if (painter_) painter_->move(bounds_);
  webview_->set_viewport(bounds_.right - bounds_.left, bounds_.bottom - bounds_.top, zoom_);
}

HRESULT Controller::get_ZoomFactor(double* value) { return out_value(zoom_, value); }
HRESULT Controller::put_ZoomFactor(double value) { return SetBoundsAndZoomFactor(bounds_, value); }

// The SDK raises ZoomFactorChanged for a new factor, later.
HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  if (closed_) return closed_error;
  if (!(zoom > 0)) return E_INVALIDARG;
  const bool changed = zoom != zoom_;
  bounds_ = bounds;
  zoom_ = zoom;
  update_viewport();
  if (changed) {
    post_to_ui([self = ComPtr<Controller>(this)] {
      if (!self->closed_) self->zoom_changed_.raise(static_cast<ICoreWebView2Controller*>(self.Get()), nullptr);
    });
  }
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (closed_) return closed_error;
  if (reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC && reason != COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT &&
      reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
    return E_INVALIDARG;
  }
  if (painter_) painter_->focus();
  return S_OK;
}

// From the painted window's focus messages: the page's focus follows, and
// the host hears of it later.
void Controller::focus_changed(bool focused) {
  if (closed_) return;
  webview_->set_focused(focused);
  post_to_ui([self = ComPtr<Controller>(this), focused] {
    if (self->closed_) return;
    auto& handlers = focused ? self->got_focus_ : self->lost_focus_;
    handlers.raise(static_cast<ICoreWebView2Controller*>(self.Get()), nullptr);
  });
}

void Controller::send_input(std::string_view method, std::string params) {
  if (!closed_) webview_->send_to_page(method, std::move(params));
}

HRESULT Controller::get_ParentWindow(HWND* value) { return out_value(parent_, value); }
HRESULT Controller::put_ParentWindow(HWND value) {
  if (closed_) return closed_error;
  if (value != nullptr && !IsWindow(value)) return E_INVALIDARG;
  parent_ = value;
  if (painter_) painter_->reparent(value);
  return S_OK;
}

// The page learns no screen position here; nothing else depends on it.
HRESULT Controller::NotifyParentWindowPositionChanged() { return closed_ ? closed_error : S_OK; }

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) { return out_value(background_, value); }
// The SDK takes an opaque colour or a fully transparent one; anything
// between is E_INVALIDARG.
HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  if (closed_) return closed_error;
  if (value.A != 0 && value.A != 255) return E_INVALIDARG;
  background_ = value;
  webview_->set_background(value);
  return S_OK;
}

HRESULT Controller::get_RasterizationScale(double* value) { return out_value(rasterization_scale_, value); }
HRESULT Controller::put_RasterizationScale(double value) {
  if (closed_) return closed_error;
  if (!(value > 0)) return E_INVALIDARG;
  rasterization_scale_ = value;
  return S_OK;
}
HRESULT Controller::get_ShouldDetectMonitorScaleChanges(BOOL* value) { return out_flag(detect_scale_changes_, value); }
HRESULT Controller::put_ShouldDetectMonitorScaleChanges(BOOL value) {
  detect_scale_changes_ = value != FALSE;
  return S_OK;
}
HRESULT Controller::get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* value) { return out_value(bounds_mode_, value); }
HRESULT Controller::put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE value) {
  bounds_mode_ = value;
  return S_OK;
}
HRESULT Controller::get_AllowExternalDrop(BOOL* value) { return out_flag(allow_external_drop_, value); }
HRESULT Controller::put_AllowExternalDrop(BOOL value) {
  if (closed_) return closed_error;
  allow_external_drop_ = value != FALSE;
  return S_OK;
}

#define CORVANEL_CONTROLLER_EVENT(Name, Handler, field)                             \
  HRESULT Controller::add_##Name(Handler* handler, EventRegistrationToken* token) { \
    if (closed_) return closed_error;                                               \
    return field.add(handler, token);                                               \
  }                                                                                 \
  HRESULT Controller::remove_##Name(EventRegistrationToken token) { return field.remove(token); }
CORVANEL_CONTROLLER_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, zoom_changed_)
CORVANEL_CONTROLLER_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler, move_focus_requested_)
CORVANEL_CONTROLLER_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler, got_focus_)
CORVANEL_CONTROLLER_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler, lost_focus_)
CORVANEL_CONTROLLER_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler,
                          accelerator_key_pressed_)
CORVANEL_CONTROLLER_EVENT(RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler,
                          rasterization_scale_changed_)
#undef CORVANEL_CONTROLLER_EVENT

}  // namespace corvanel::engine_runtime
