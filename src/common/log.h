// The logging facade: diagnostic records with a level and a target name.
// The program installs no sink, so records cost a branch and go nowhere;
// tests install one to see them.
#pragma once

#include <functional>
#include <string_view>

namespace corvanel::log {

enum class Level { error, warn, info, debug, trace };

using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;

// Replaces the sink (an empty function removes it). Not for use while other
// threads log.
void set_sink(Sink sink);
bool has_sink();
void record(Level level, std::string_view target, std::string_view message);

}  // namespace corvanel::log
