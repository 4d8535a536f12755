// What our local pages that stand in for a failed page share (the offline
// page, the stopped page): an address at the local origin whose query names
// the page they stand in for, a guard that lets such a page in as a main
// document only at the address the host made for it, and the way back to
// the page behind one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/mutex.h"
#include "window/webview_options.h"

namespace corvanel::content {

// Appends "name=value" to the URL's query, the value percent-encoded as a
// query parameter's.
void append_query_parameter(std::string& url, std::string_view name, std::string_view value);

// Whether a main document at that address (in the form the engine loads)
// would be the local file of that key ("/offline.html"), by every path that
// the local content scheme serves it at.
bool is_local_file(std::string_view url, bool https_scheme, std::string_view key);

// The page that one of our failure pages at that address stands in for (its
// `url` parameter), or the address itself for any other page: what to load
// again after the web view that showed it had to be made again.
std::string page_behind(std::string_view url, bool https_scheme);

// The address of a failure page that the host sent a web view to last,
// without its fragment. Loop thread.
class MadePageAddress {
 public:
  void made(const std::string& url);
  bool is_made(std::string_view url) const;

 private:
  mutable Mutex mutex_;
  std::string url_ GUARDED_BY(mutex_);
};

// Lets a main document that is the local file of that key in only at the
// address the record holds; every other navigation goes on to the hook the
// options held.
void guard_failure_page(window::WebViewOptions& options, std::string_view key,
                        std::shared_ptr<const MadePageAddress> record);

}  // namespace corvanel::content
