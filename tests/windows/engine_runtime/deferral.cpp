#include "deferral.h"

#include <utility>

namespace corvanel::engine_runtime {

Deferral::Deferral(std::string what, std::function<void()> completed)
    : ComObject("Deferral", {&IID_ICoreWebView2Deferral}), what_(std::move(what)), completed_(std::move(completed)) {
  Ledger::instance().deferral_open(this, what_);
}

Deferral::~Deferral() {
  if (!done_)
    Ledger::instance().fault("deferral released without Complete: " + what_ + " waits until the web view closes");
}

HRESULT Deferral::Complete() {
  // The request goes on through the engine's link, which belongs to the UI
  // thread; the real runtime's objects are bound to that thread too.
  if (GetCurrentThreadId() != thread_) {
    Ledger::instance().fault("deferral completed off the UI thread: " + what_);
    return RPC_E_WRONG_THREAD;
  }
  Ledger::instance().deferral_completed(this);
  if (done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  done_ = true;
  auto completed = std::move(completed_);
  if (completed) completed();
  return S_OK;
}

}  // namespace corvanel::engine_runtime
