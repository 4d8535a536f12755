#include "update/rollout.h"

#include <cmath>

#include "common/hex.h"

namespace corvanel::update {

double rollout_place(const InstallationId& id) {
  std::uint64_t value = 0;
  for (std::size_t at = 0; at < 8; ++at) value = value << 8 | id[at];
  // The top 53 bits, which a double holds exactly: the place stays below 1.
  return std::ldexp(static_cast<double>(value >> 11), -53);
}

bool takes_rollout(const InstallationId& id, double share) { return rollout_place(id) < share; }

std::string installation_id_text(const InstallationId& id) { return hex::lower_text(id); }

std::optional<InstallationId> read_installation_id(std::string_view text) {
  InstallationId id{};
  if (!hex::read_bytes(text, id)) return std::nullopt;
  return id;
}

}  // namespace corvanel::update
