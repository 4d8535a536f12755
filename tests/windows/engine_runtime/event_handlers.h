// The handlers of one SDK event: each AddRef'd when added and Released when
// removed or dropped (the web view closed), raised in the order added. A
// handler removed while the event is being raised is not called after its
// removal; one added then is called from the next raise on.
#pragma once

#include <windows.h>

#include "WebView2.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace corvanel::engine_runtime {

template <typename Handler>
class EventHandlers {
 public:
  EventHandlers() = default;
  EventHandlers(const EventHandlers&) = delete;
  EventHandlers& operator=(const EventHandlers&) = delete;
  ~EventHandlers() { clear(); }

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    handler->AddRef();
    token->value = next_token_++;
    entries_.push_back({token->value, handler});
    return S_OK;
  }
  // An unknown token is no error: the SDK ignores it.
  HRESULT remove(EventRegistrationToken token) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (entry->token != token.value) continue;
      Handler* handler = entry->handler;
      entries_.erase(entry);
      handler->Release();
      return S_OK;
    }
    return S_OK;
  }
  void clear() {
    auto entries = std::move(entries_);
    entries_.clear();
    for (auto& entry : entries) entry.handler->Release();
  }
  bool empty() const { return entries_.empty(); }

  // Calls Invoke(args...) on each handler present when the raise began and
  // still present when its turn comes.
  template <typename... Args>
  void raise(Args... args) {
    std::vector<Entry> present = entries_;
    for (auto& entry : present) entry.handler->AddRef();
    for (auto& entry : present) {
      if (contains(entry.token)) entry.handler->Invoke(args...);
    }
    for (auto& entry : present) entry.handler->Release();
  }

 private:
  struct Entry {
    std::int64_t token;
    Handler* handler;
  };
  bool contains(std::int64_t token) const {
    for (const auto& entry : entries_) {
      if (entry.token == token) return true;
    }
    return false;
  }

  std::vector<Entry> entries_;
  std::int64_t next_token_ = 1;
};

}  // namespace corvanel::engine_runtime
