// Which document each web view shows, counted: a web-message call is
// answered only while the document that made it is still the one shown, so
// that a late answer never reaches the next document, which may be another
// site's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/mutex.h"

namespace corvanel::bridge {

class DocumentTracker {
 public:
  using Document = std::uint64_t;

  // The document the web view shows now.
  Document current(std::string_view webview_label) const;
  // A new document replaced the shown one, or the web view went: every
  // earlier document of that label stops being current.
  void replaced(std::string_view webview_label);
  bool is_current(std::string_view webview_label, Document document) const;

  // A check for a call from the document shown now, for answers given later
  // from any thread. The tracker must outlive it.
  std::function<bool()> current_document_check(const std::string& webview_label) const;

 private:
  mutable Mutex mutex_;
  // Labels stay once seen, so that a later web view of the same label does
  // not revive the documents of an earlier one.
  std::map<std::string, Document, std::less<>> documents_ GUARDED_BY(mutex_);
};

}  // namespace corvanel::bridge
