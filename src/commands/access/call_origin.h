// Where a command request comes from: a page served by the host itself, or
// any other address.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/url.h"

namespace corvanel::commands {

struct CallOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::remote;
  // The request's URL for a remote origin, borrowed from the request for the
  // length of one decision; null for a local one.
  const Url* url = nullptr;

  bool is_local() const { return kind == Kind::local; }
};

// The custom schemes of the receiving web view and the scheme word its local
// pages are served with ("http", or "https" with the https option on).
struct LocalOrigins {
  std::vector<std::string> custom_schemes;
  bool use_https_scheme = false;
};

// Local only at the addresses the web view serves itself: the local scheme
// word, a host that is exactly a custom scheme's name followed by
// ".localhost", no port and no user (any path). Everything else is remote:
// another port, or the other scheme word, is whatever process listens there
// on this machine, not us.
CallOrigin classify_origin(const Url& url, const LocalOrigins& local);

}  // namespace corvanel::commands
