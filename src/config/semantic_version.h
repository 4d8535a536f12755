// A semantic version (major.minor.patch, optional pre-release and build
// metadata), as the package information carries it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvanel {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // dot-separated identifiers, without the '-'; empty when none
  std::string build_metadata;  // dot-separated identifiers, without the '+'; empty when none

  // "1.2.3-rc.1+build.5"
  std::string to_string() const;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses the strict form: three numbers without leading zeros, then
// optionally '-' and pre-release identifiers, then optionally '+' and build
// identifiers. Identifiers are non-empty runs of [0-9A-Za-z-]; numeric
// pre-release identifiers carry no leading zero.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Which of two versions comes first by the precedence rules: the numbers,
// then a pre-release before its release, pre-release identifiers one by one
// (numbers by value, below words, words by their bytes, fewer first). Build
// metadata does not count, so two versions may be equivalent and not equal.
std::strong_ordering precedence(const SemanticVersion& one, const SemanticVersion& other);

}  // namespace corvanel
