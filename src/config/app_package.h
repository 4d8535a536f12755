// What the program says about itself as a package.
#pragma once

#include <string>

#include "config/semantic_version.h"

namespace corvanel {

struct AppPackage {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string module_name;
  friend bool operator==(const AppPackage&, const AppPackage&) = default;
};

}  // namespace corvanel
