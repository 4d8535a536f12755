/*
 * Keeps one counter per web view label and raises it at each document change, so a number captured
 * during a call can later be compared with the latest one.
 */
#include "bridge/document_tracker.h"

namespace corvanel::bridge {

DocumentTracker::Document DocumentTracker::current(std::string_view webview_label) const {
  MutexLock lock(mutex_);
  const auto found = documents_.find(webview_label);
  // An unseen label counts as 0, and its first replacement makes it 1, so a document captured as 0
  // stops being current then.
  return found == documents_.end() ? 0 : found->second;
}

void DocumentTracker::replaced(std::string_view webview_label) {
  MutexLock lock(mutex_);
  auto found = documents_.find(webview_label);
  if (found == documents_.end()) found = documents_.emplace(std::string(webview_label), 0).first;
  ++found->second;
}

bool DocumentTracker::is_current(std::string_view webview_label, Document document) const {
  return current(webview_label) == document;
}

std::function<bool()> DocumentTracker::current_document_check(const std::string& webview_label) const {
  // The document number is captured now, while the comparison runs anew, under the lock, each time
  // the check is called.
  return [this, webview_label, document = current(webview_label)] { return is_current(webview_label, document); };
}

}  // namespace corvanel::bridge
