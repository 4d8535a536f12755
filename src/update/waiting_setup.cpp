#include "update/waiting_setup.h"

namespace corvanel::update {
namespace {

constexpr std::string_view head = "corvanel-setup-";
constexpr std::string_view tail = ".exe";

}  // namespace

std::string waiting_setup_name(const SemanticVersion& version) {
  return std::string(head) + version.to_string() + std::string(tail);
}

std::optional<SemanticVersion> waiting_setup_version(std::string_view name) {
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) {
    return std::nullopt;
  }
  auto version = parse_semantic_version(name.substr(head.size(), name.size() - head.size() - tail.size()));
  if (!version) return std::nullopt;
  return std::move(*version);
}

}  // namespace corvanel::update
