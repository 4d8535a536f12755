// The deferral of one WebResourceRequested event. The SDK holds the request
// until the deferral completes and says Complete should run once; a second
// Complete, and a deferral let go without one (its request then waits until
// the web view closes, as nothing can complete it any more), are the
// caller's faults, and the ledger hears of both.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "WebView2.h"
#include "com_object.h"

namespace corvanel::engine_runtime {

class Deferral final : public ComObject<ICoreWebView2Deferral> {
 public:
  // what names the deferred request in the ledger; completed runs at the
  // first Complete.
  Deferral(std::string what, std::function<void()> completed);

  HRESULT STDMETHODCALLTYPE Complete() override;

 protected:
  ~Deferral() override;

 private:
  std::string what_;
  std::function<void()> completed_;
  bool done_ = false;
  DWORD thread_ = GetCurrentThreadId();
};

}  // namespace corvanel::engine_runtime
