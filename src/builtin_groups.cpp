#include "builtin_groups.h"

#include <string>

#include "host.h"

namespace corvanel {
namespace {

// A group whose commands are not built yet: every call gets "not found".
class EmptyGroup : public Plugin {
 public:
  explicit EmptyGroup(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(bridge::Invoke&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_builtin_groups(Host&) {
  std::vector<std::unique_ptr<Plugin>> groups;
  for (const auto& name : Host::builtin_group_names()) groups.push_back(std::make_unique<EmptyGroup>(name));
  return groups;
}

}  // namespace corvanel
