// Who takes a release first: each installation draws a random identifier
// once, and takes a release whose rollout share is s when the identifier's
// place in [0, 1) is below s. A share that grows takes in the installations
// it took before, and those first in line are first for every release, so a
// fault met early is met by the same few.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanel::update {

using InstallationId = std::array<std::uint8_t, 16>;

// The identifier's place in [0, 1), from its first eight bytes.
double rollout_place(const InstallationId& id);

bool takes_rollout(const InstallationId& id, double share);

// As it is kept: 32 lower-case hex digits.
std::string installation_id_text(const InstallationId& id);
std::optional<InstallationId> read_installation_id(std::string_view text);

}  // namespace corvanel::update
