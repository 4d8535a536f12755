// The names setup programs wait under in the profile: one per version, so
// that a start can tell whether the one that waited has installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/semantic_version.h"

namespace corvanel::update {

// "corvanel-setup-<version>.exe"
std::string waiting_setup_name(const SemanticVersion& version);
// The version of such a name; nullopt for any other file.
std::optional<SemanticVersion> waiting_setup_version(std::string_view name);

}  // namespace corvanel::update
